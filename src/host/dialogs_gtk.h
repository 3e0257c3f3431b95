// Native file and folder pickers over GTK, owned by the main window.
#pragma once

#include <gtk/gtk.h>

#include "platform/dialogs.h"

namespace oxle::host {

// Both overrides block the calling thread until the user answers, and an empty result means that
// no path was chosen. The pickers differ only in the action, filters and start folder they hand to
// `run`.
class GtkDialogs final : public platform::Dialogs {
 public:
  explicit GtkDialogs(GtkWindow* owner) : owner_(owner) {}
  std::optional<std::string> pick_folder(const std::string& title,
                                         const std::optional<std::string>& start_folder) override;
  std::optional<std::string> pick_file(const std::string& title,
                                       const std::vector<platform::FileFilter>& filters) override;

 private:
  std::optional<std::string> run(GtkFileChooserAction action, const std::string& title,
                                 const std::vector<platform::FileFilter>& filters,
                                 const std::optional<std::string>& start_folder);
  // Not owned: no reference is taken, so the window must outlive this object.
  GtkWindow* owner_;
};

}  // namespace oxle::host
