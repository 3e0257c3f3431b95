/*
 * Shows GTK's native file choosers and returns the chosen path, or nothing on a cancel. Both
 * public pickers go through `run`, which does its GTK work on the main thread while the caller
 * waits.
 */
#include "host/dialogs_gtk.h"

#include "host/main_thread.h"

namespace oxle::host {

std::optional<std::string> GtkDialogs::run(GtkFileChooserAction action, const std::string& title,
                                           const std::vector<platform::FileFilter>& filters,
                                           const std::optional<std::string>& start_folder) {
  std::optional<std::string> chosen;
  // The caller blocks until the lambda ends, which is why it may capture the arguments and
  // `chosen` by reference.
  run_on_main_and_wait([&] {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), owner_, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (start_folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder->c_str());
    for (const auto& f : filters) {
      // A new filter has a floating reference that the chooser takes over, so it is not released
      // here.
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    // Runs a nested main loop until the user answers, so other main-thread events are still
    // handled meanwhile.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        chosen = path;
        g_free(path);
      }
    }
    // A native chooser is not owned by GTK's window list; this reference must be dropped by its
    // creator.
    g_object_unref(dialog);
  });
  return chosen;
}

std::optional<std::string> GtkDialogs::pick_folder(const std::string& title,
                                                   const std::optional<std::string>& start_folder) {
  return run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {}, start_folder);
}

std::optional<std::string> GtkDialogs::pick_file(const std::string& title,
                                                 const std::vector<platform::FileFilter>& filters) {
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, std::nullopt);
}

}  // namespace oxle::host
