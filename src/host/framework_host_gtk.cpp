// The framework's own commands as the GTK host carries them out: event listeners, the window,
// the process and the shell. Their arguments were decoded by the command layer.
#include <unistd.h>

#include "host/gtk_app.h"
#include "host/main_thread.h"
#include "platform/launcher.h"

namespace oxle::host {

// Listeners are counted per event, so two calls for one event need two unlisten calls to bring it
// back to zero.
void GtkApp::listen(const std::string& event) {
  std::lock_guard lock(listeners_mutex_);
  listeners_[event] += 1;
}

// The count stops at zero and the entry stays in the map, so a reader must test the count, not
// whether the event is present.
void GtkApp::unlisten(const std::string& event) {
  std::lock_guard lock(listeners_mutex_);
  auto it = listeners_.find(event);
  if (it != listeners_.end() && it->second > 0) it->second -= 1;
}

// Posted, not awaited: the call may return before the window is gone.
void GtkApp::destroy_window() {
  post_to_main([this] { gtk_widget_destroy(main_->widget()); });
}

void GtkApp::start_dragging() {
  post_to_main([this] { begin_drag(); });
}

void GtkApp::minimize() {
  post_to_main([this] { gtk_window_iconify(GTK_WINDOW(main_->widget())); });
}

// The waiting call lets the lambda write to the local `value`.
bool GtkApp::is_focused() {
  bool value = false;
  run_on_main_and_wait([&] { value = gtk_window_is_active(GTK_WINDOW(main_->widget())); });
  return value;
}

bool GtkApp::is_minimized() {
  bool value = false;
  run_on_main_and_wait([&] {
    GdkWindow* gw = gtk_widget_get_window(main_->widget());
    // A widget not yet realised has no GdkWindow and counts as not minimised.
    value = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
  });
  return value;
}

double GtkApp::scale_factor() {
  int value = 1;
  run_on_main_and_wait([&] { value = gtk_widget_get_scale_factor(main_->widget()); });
  return value;
}

// The code and flag are set before gtk_main_quit, so they are already in place when the main loop
// returns.
void GtkApp::exit(int code) {
  post_to_main([this, code] {
    exit_code_ = code;
    quitting_ = true;
    gtk_main_quit();
  });
}

void GtkApp::restart() {
  post_to_main([] {
    char exe[4096];
    // readlink adds no terminator, so one byte is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = '\0';
      // The new program starts with its path as the sole argument. On success execv replaces this
      // process in place and does not return.
      char* argv[] = {exe, nullptr};
      ::execv(exe, argv);
    }
  });
}

std::expected<void, std::string> GtkApp::open_address(const std::string& address) {
  return services_.launcher->open_uri(address);
}

}  // namespace oxle::host
