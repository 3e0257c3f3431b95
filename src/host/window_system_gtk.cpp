// GDK on X11 keeps one integer scale factor for the whole screen (GDK_SCALE or the desktop's
// window scaling), so the monitors' scale factors here are whole numbers; GDK's geometry is in
// logical pixels and is multiplied by that factor to give the physical pixels of the behaviour.
#include "host/window_system_gtk.h"

#include <gtk/gtk.h>

#include <cmath>

#include "host/main_thread.h"
#include "platform/taskbar_alignment.h"

namespace oxle::host {
namespace {

window::Monitor describe(GdkMonitor* monitor) {
  GdkRectangle geo;
  gdk_monitor_get_geometry(monitor, &geo);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  window::Monitor m;
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  m.x = geo.x * scale;
  m.y = geo.y * scale;
  m.width = static_cast<std::uint32_t>(std::max(0, geo.width * scale));
  m.height = static_cast<std::uint32_t>(std::max(0, geo.height * scale));
  m.scale = scale;
  return m;
}

class GdkWindowSystem final : public window::MainWindow, public window::MonitorSource {
 public:
  // The reference keeps the object valid for the other threads even after the window is
  // destroyed at exit; calls on a destroyed window do nothing.
  explicit GdkWindowSystem(GtkWindow* window) : window_(GTK_WINDOW(g_object_ref(window))) {}

  std::optional<bool> is_focused() override {
    bool focused = false;
    run_on_main_and_wait([&] { focused = gtk_window_is_active(window_); });
    return focused;
  }

  std::optional<bool> is_minimised() override {
    bool minimised = false;
    run_on_main_and_wait([&] {
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
      minimised = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
    });
    return minimised;
  }

  std::optional<window::Monitor> current_monitor() override {
    std::optional<window::Monitor> out;
    run_on_main_and_wait([&] {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      GdkMonitor* monitor = nullptr;
      // Before it is realised the window has no monitor of its own: it will appear on the
      // primary one.
      if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_)))
        monitor = gdk_display_get_monitor_at_window(display, gw);
      if (!monitor) monitor = gdk_display_get_primary_monitor(display);
      if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
      if (monitor) out = describe(monitor);
    });
    return out;
  }

  void set_position(std::int32_t x, std::int32_t y) override {
    run_on_main_and_wait([&] {
      const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      gtk_window_move(window_, static_cast<int>(std::floor(x / scale)),
                      static_cast<int>(std::floor(y / scale)));
    });
  }

  void set_size(std::uint32_t width, std::uint32_t height) override {
    run_on_main_and_wait(
        [&] { gtk_window_resize(window_, static_cast<int>(width), static_cast<int>(height)); });
  }

  void minimise() override {
    run_on_main_and_wait([&] { gtk_window_iconify(window_); });
  }

  std::optional<std::vector<window::Monitor>> monitors() override {
    std::vector<window::Monitor> out;
    run_on_main_and_wait([&] {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      const int n = gdk_display_get_n_monitors(display);
      for (int i = 0; i < n; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
          out.push_back(describe(monitor));
      }
    });
    return out;
  }

  std::optional<window::Point> cursor_position() override {
    std::optional<window::Point> out;
    run_on_main_and_wait([&] {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      GdkSeat* seat = gdk_display_get_default_seat(display);
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!pointer) return;
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      out = window::Point{x * scale, y * scale};
    });
    return out;
  }

 private:
  GtkWindow* window_;
};

}  // namespace

window::Behaviour& main_window_behaviour(Window& window, WindowFlags& flags) {
  // Never freed: the watcher thread and detached checks use them until the process ends.
  auto* system = new GdkWindowSystem(static_cast<GtkWindow*>(window.toolkit_window()));
  return *new window::Behaviour{.window = *system,
                                .monitors = *system,
                                .taskbar = platform::system_taskbar_settings(),
                                .flags = flags};
}

}  // namespace oxle::host
