// Native file and folder pickers, owned by the main window.
//
// A picker runs on the window's thread while the calling command waits; call it only from a
// command thread, never from the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oxle::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.md"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen folder, or nothing when the user cancels. The dialog opens in `start_folder`
  // when one is given, else where the system chooses.
  virtual std::optional<std::string> pick_folder(const std::string& title,
                                                 const std::optional<std::string>& start_folder) = 0;
  // The chosen file, or nothing when the user cancels.
  virtual std::optional<std::string> pick_file(const std::string& title,
                                               const std::vector<FileFilter>& filters) = 0;
};

}  // namespace oxle::platform
