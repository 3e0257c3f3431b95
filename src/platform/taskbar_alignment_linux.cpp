/*
 * Answers that no alignment is known, through one shared object created on first use and kept
 * until exit.
 */
#include "platform/taskbar_alignment.h"

namespace oxle::platform {
namespace {

class LinuxTaskbarSettings final : public TaskbarSettings {
 public:
  std::optional<TaskbarAlignment> alignment() override { return std::nullopt; }
};

}  // namespace

TaskbarSettings& system_taskbar_settings() {
  static LinuxTaskbarSettings settings;
  return settings;
}

}  // namespace oxle::platform
