// The desktop framework's application object: the main window with its web view, the event
// loop, invoke routing, the two protocols and the plug-ins. Built over GTK 3 and WebKitGTK, but
// this header shows none of it, so the setup code stays plain C++.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_registry.h"
#include "commands/ipc_router.h"
#include "commands/json.h"
#include "commands/window_events.h"

namespace oxle::host {

using Outcome = std::expected<void, std::string>;

// Origins of the two protocols the web view loads from.
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";

// The settings of the main window, in logical pixels.
struct WindowSettings {
  std::string_view label;
  std::string_view page;  // the page loaded from the app protocol
  std::string_view title;
  int width = 0;
  int height = 0;
  bool resizable = false;
  bool decorations = false;
  bool transparent = false;
  bool visible = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = false;
  bool focus = false;
  bool center = false;
  bool drag_drop_handler = false;
  bool devtools = false;
};

// What the program tells the framework about itself.
struct HostConfig {
  std::string_view identifier;
  std::string_view product_name;
  std::string_view version;
  WindowSettings window;
  std::string content_security_policy;
  Permission may_call;  // the main window's permission sets
  // The scoped HTTP plug-in's domain: https addresses of it and its subdomains, port 443.
  std::string_view http_scope;
};

// A monitor as the window system reports it, in physical pixels.
struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;                  // whole monitor
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;  // without panels
  double scale = 1.0;
  std::string name;
};

// The settings of the web view that the program switches off.
class WebViewController {
 public:
  virtual ~WebViewController() = default;
  virtual Outcome set_default_context_menus_enabled(bool enabled) = 0;
  virtual Outcome set_browser_accelerator_keys_enabled(bool enabled) = 0;
  virtual Outcome set_password_autosave_enabled(bool enabled) = 0;
  virtual Outcome set_general_autofill_enabled(bool enabled) = 0;
  virtual Outcome set_pinch_zoom_enabled(bool enabled) = 0;
  virtual Outcome set_swipe_navigation_enabled(bool enabled) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  // Runs `fn` with the web view's controller on the window's thread; fails when the request
  // cannot reach that thread.
  virtual Outcome with_webview(const std::function<void(WebViewController&)>& fn) = 0;
  virtual std::optional<MonitorInfo> current_monitor() = 0;
  // The native window (an X11 window id), or nothing before the window is realised.
  virtual std::optional<unsigned long> native_handle() = 0;
  virtual Outcome show() = 0;
  virtual void on_window_event(std::function<void(const WindowEvent&)> handler) = 0;
  // The toolkit's own window object (a GtkWindow*), for the host's GTK code only.
  virtual void* toolkit_window() = 0;
};

enum class Plugin { Dialogs, Process, Shell, Http };

class App {
 public:
  virtual ~App() = default;
  virtual Window* window(std::string_view label) = 0;
  virtual Services& services() = 0;
  virtual Outcome add_plugin(Plugin plugin) = 0;
  // Sends an event to every listener in the page.
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

using SetupHook = std::function<Outcome(App&)>;

// Creates the main window (hidden) and its web view, runs `setup` on the main thread, loads the
// page and runs the event loop until the program ends. Returns the process's exit code.
int run_app(HostConfig config, CommandRegistry registry, SetupHook setup);

}  // namespace oxle::host
