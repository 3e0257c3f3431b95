// Where the desktop's taskbar puts its buttons, which decides where the main window sits.
#pragma once

#include <optional>

namespace oxle::platform {

enum class TaskbarAlignment { Centre, Left };

class TaskbarSettings {
 public:
  virtual ~TaskbarSettings() = default;
  // The alignment the user's desktop states, or nothing when it states none or cannot be read;
  // the window is centred then.
  virtual std::optional<TaskbarAlignment> alignment() = 0;
};

// The Linux form. Linux desktops keep no common setting for the alignment of a panel's buttons
// (the desktop portal's appearance settings have none either), so it answers nothing and the
// window is centred.
TaskbarSettings& system_taskbar_settings();

}  // namespace oxle::platform
