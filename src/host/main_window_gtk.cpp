// The main window: its GTK window, monitor queries, showing it, and the window events it sends.
#include <gdk/gdkx.h>

#include "host/gtk_app.h"
#include "host/main_thread.h"

namespace oxle::host {

// Runs `fn` on the main thread while the caller waits. An exception from `fn` leaves this call as
// an exception, not as an `Outcome`.
Outcome HostWindow::with_webview(const std::function<void(WebViewController&)>& fn) {
  run_on_main_and_wait([&] { fn(controller_); });
  return {};
}

// The caller blocks until the main thread has filled `out`, so the lambda can capture it by
// reference. The result is empty when the display has no monitor at all.
std::optional<MonitorInfo> HostWindow::current_monitor() {
  std::optional<MonitorInfo> out;
  run_on_main_and_wait([&] {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = nullptr;
    // An unrealized widget has no GdkWindow, so the search then falls back to the primary monitor,
    // and from there to the first one listed, because a display need not name a primary.
    if (GdkWindow* gw = gtk_widget_get_window(window_))
      monitor = gdk_display_get_monitor_at_window(display, gw);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(monitor, &geo);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    MonitorInfo info;
    // GDK gives positions and sizes in application pixels; multiplying by the scale factor turns
    // them into device pixels, so a width of 1920 at scale 2 is reported as 3840.
    info.x = geo.x * scale;
    info.y = geo.y * scale;
    info.width = geo.width * scale;
    info.height = geo.height * scale;
    info.work_x = work.x * scale;
    info.work_y = work.y * scale;
    info.work_width = work.width * scale;
    info.work_height = work.height * scale;
    info.scale = scale;
    if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
    out = info;
  });
  return out;
}

std::optional<unsigned long> HostWindow::native_handle() {
  std::optional<unsigned long> out;
  run_on_main_and_wait([&] {
    // Realizing creates the GdkWindow if there is none yet, so the handle can be had before the
    // window is first shown.
    gtk_widget_realize(window_);
    GdkWindow* gw = gtk_widget_get_window(window_);
    // On a display that is not X11, such as Wayland, the check fails and the result stays empty.
    if (gw && GDK_IS_X11_WINDOW(gw)) out = gdk_x11_window_get_xid(gw);
  });
  return out;
}

Outcome HostWindow::show() {
  run_on_main_and_wait([&] {
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
  });
  return {};
}

void HostWindow::on_window_event(std::function<void(const WindowEvent&)> handler) {
  std::lock_guard lock(handlers_mutex_);
  handlers_.push_back(std::move(handler));
}

// Calls the handlers on a copy with the lock released, so a handler may itself call
// `on_window_event` without deadlock. A handler added that way first hears the next event.
void HostWindow::notify(const WindowEvent& event) {
  std::vector<std::function<void(const WindowEvent&)>> copy;
  {
    std::lock_guard lock(handlers_mutex_);
    copy = handlers_;
  }
  for (auto& h : copy) h(event);
}

bool GtkApp::has_close_listener() {
  std::lock_guard lock(listeners_mutex_);
  auto it = listeners_.find(std::string(framework::kCloseRequestedEvent));
  // An entry whose count has dropped to zero means the same as no entry.
  return it != listeners_.end() && it->second > 0;
}

// Uses GTK directly instead of posting, so it has to be called on the main thread. The pointer
// position is in root window coordinates, as the move call expects, and button 1 is the primary
// button.
void GtkApp::begin_drag() {
  GtkWidget* w = main_->widget();
  GdkDisplay* display = gtk_widget_get_display(w);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(w), 1, x, y, gtk_get_current_event_time());
}

GtkWidget* GtkApp::create_main_window(GtkWidget* view) {
  const WindowSettings& cfg = config_.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(cfg.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
  // The size request makes the configured size the minimum as well, so a resizable window can grow
  // but not shrink below it.
  gtk_widget_set_size_request(window, cfg.width, cfg.height);
  gtk_window_set_resizable(GTK_WINDOW(window), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window), cfg.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), cfg.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), cfg.focus);
  gtk_window_set_position(GTK_WINDOW(window), cfg.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  // Transparency takes several settings together: a visual with an alpha channel, set before the
  // window is realized, no background painted by GTK, and a clear background in the web view.
  if (cfg.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view);

  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* app = static_cast<GtkApp*>(self);
                     app->main_->notify(WindowEventKind::CloseRequested);
                     // FALSE lets GTK destroy the window, which leads to the "destroy" handler
                     // below; TRUE keeps it open. The host's own handlers have been notified by
                     // then in both cases.
                     if (!app->has_close_listener()) return FALSE;
                     app->emit(framework::kCloseRequestedEvent, Json::object());
                     return TRUE;  // the page decides
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<GtkApp*>(self);
                     // The flag keeps `gtk_main_quit` from being called again when quitting is
                     // already under way.
                     if (!app->quitting_) {
                       app->quitting_ = true;
                       gtk_main_quit();
                     }
                   }),
                   this);
  // The focus handlers return FALSE so that GTK's own focus handling still runs after them.
  g_signal_connect(window, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkApp*>(self)->main_->notify(WindowEventKind::Focused);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkApp*>(self)->main_->notify(WindowEventKind::Unfocused);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window, "notify::scale-factor",
                   G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer self) {
                     const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
                     int width = 0;
                     int height = 0;
                     gtk_window_get_size(GTK_WINDOW(w), &width, &height);
                     WindowEvent event(WindowEventKind::ScaleChanged);
                     event.scale = scale;
                     // `gtk_window_get_size` answers in application pixels, so the event carries
                     // device pixels: 800 by 600 at scale 2 is sent as 1600 by 1200.
                     event.width = width * scale;
                     event.height = height * scale;
                     static_cast<GtkApp*>(self)->main_->notify(event);
                   }),
                   this);
  // GTK sends this signal for a change of size as well as of position, so `Moved` can arrive with
  // the position unchanged. Returning TRUE would stop GTK from handling the new size itself.
  g_signal_connect(window, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkApp*>(self)->main_->notify(WindowEventKind::Moved);
                     return FALSE;
                   }),
                   this);
  return window;
}

}  // namespace oxle::host
