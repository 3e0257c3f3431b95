// The application object over GTK 3 and WebKitGTK, shared by the host's GTK files: the main
// window (main_window_gtk.cpp), its web view and protocols (web_view_gtk.cpp), invoke routing
// (invoke_gtk.cpp) and the framework's own commands (framework_host_gtk.cpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/framework_commands.h"
#include "commands/ipc_router.h"
#include "commands/process_exit.h"
#include "commands/taskbar_overlay.h"
#include "commands/thread_pool.h"
#include "host/app.h"
#include "host/asset_scope.h"
#include "host/dialogs_gtk.h"
#include "platform/http_client.h"
#include "host/media_server.h"
#include "window/appearance.h"

namespace oxle::host {

bool is_app_address(std::string_view uri);

// choosers_gtk.cpp: the page's colour and file choosers, with auto-dismiss suspended while open.
void connect_page_choosers(WebKitWebView* view, WindowFlags* flags);

// Keeps two pools so that long waits in run_blocking jobs do not use up the threads that run_async
// jobs need. Both calls hand the job over to a pool.
class PoolExecutor final : public Executor {
 public:
  PoolExecutor();
  void run_async(std::function<void()> job) override { workers_.submit(std::move(job)); }
  void run_blocking(std::function<void()> job) override { blocking_.submit(std::move(job)); }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

// Applies the page-behaviour switches to one web view. The context-menu and pinch-zoom choices are
// also kept as flags, with getters for code that must consult them later.
class GtkWebViewController final : public WebViewController {
 public:
  GtkWebViewController(WebKitWebView* view, bool devtools) : view_(view), devtools_(devtools) {}

  Outcome set_default_context_menus_enabled(bool enabled) override;
  Outcome set_browser_accelerator_keys_enabled(bool enabled) override;
  Outcome set_password_autosave_enabled(bool enabled) override;
  Outcome set_general_autofill_enabled(bool enabled) override;
  Outcome set_pinch_zoom_enabled(bool enabled) override;
  Outcome set_swipe_navigation_enabled(bool enabled) override;

  bool context_menus() const { return context_menus_; }
  bool pinch_zoom() const { return pinch_zoom_; }

 private:
  // A plain pointer without a reference of its own, so the view must stay alive as long as the
  // controller is used.
  WebKitWebView* view_;
  bool devtools_;
  bool context_menus_ = true;
  bool pinch_zoom_ = true;
};

// Ties the toolkit window, its web view and the view's controller together under one label. The
// mutex member makes it neither copyable nor movable, so references to it and its controller stay
// valid until it is destroyed.
class HostWindow final : public Window {
 public:
  HostWindow(std::string_view label, GtkWidget* window, WebKitWebView* view, bool devtools)
      : label_(label), window_(window), view_(view), controller_(view, devtools) {}

  std::string_view label() const override { return label_; }
  Outcome with_webview(const std::function<void(WebViewController&)>& fn) override;
  std::optional<MonitorInfo> current_monitor() override;
  std::optional<unsigned long> native_handle() override;
  Outcome show() override;
  void on_window_event(std::function<void(const WindowEvent&)> handler) override;
  // Returned untyped, so the caller must cast it back to GtkWidget*.
  void* toolkit_window() override { return window_; }

  // Shorthand for events that carry nothing but their kind; the other fields of WindowEvent keep
  // their defaults.
  void notify(WindowEventKind kind) { notify(WindowEvent{kind}); }
  void notify(const WindowEvent& event);

  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  GtkWebViewController& controller() { return controller_; }

 private:
  // Only a view of the text: the string passed to the constructor must outlive the window.
  std::string_view label_;
  GtkWidget* window_;
  WebKitWebView* view_;
  GtkWebViewController controller_;
  std::mutex handlers_mutex_;
  std::vector<std::function<void(const WindowEvent&)>> handlers_;
};

// Channel messages and events reach the page through script evaluated in its main world.
class PageSink final : public ChannelSink {
 public:
  // The view is null until this is called, so the sink can be created before the web view exists.
  void set_view(WebKitWebView* view) { view_ = view; }
  void channel_message(std::uint64_t id, std::uint64_t index, const Json& payload) override;
  void channel_end(std::uint64_t id, std::uint64_t index) override;
  void emit(std::string_view event, const Json& payload);

 private:
  void evaluate(std::string script);
  WebKitWebView* view_ = nullptr;
};

// Joins the application, the page-callable framework commands and process exit in one object that
// owns the host's long-lived parts. FrameworkHost calls arrive on request threads, so those that
// touch GTK are passed to the main thread, either posted or awaited when they return a value.
class GtkApp final : public App, public framework::FrameworkHost, public ProcessExit {
 public:
  GtkApp(HostConfig config, CommandRegistry registry);

  // --- App
  Window* window(std::string_view label) override;
  Services& services() override { return services_; }
  Outcome add_plugin(Plugin plugin) override;
  // This and the overload taking std::string override different bases but feed the same sink, so
  // the page gets events from both by one route.
  void emit(std::string_view event, const Json& payload) override { sink_->emit(event, payload); }

  // --- FrameworkHost (request threads)
  void listen(const std::string& event) override;
  void unlisten(const std::string& event) override;
  void emit(const std::string& event, const Json& payload) override { sink_->emit(event, payload); }
  // The config holds these texts in its own form; each call returns a fresh string that the caller
  // owns.
  std::string app_version() override { return std::string(config_.version); }
  std::string app_name() override { return std::string(config_.product_name); }
  std::string app_identifier() override { return std::string(config_.identifier); }
  void destroy_window() override;
  void start_dragging() override;
  void minimize() override;
  bool is_focused() override;
  bool is_minimized() override;
  double scale_factor() override;
  bool has_process_plugin() override { return process_plugin_; }
  void exit(int code) override;
  // --- ProcessExit (an installed update ends the program as its own exit does)
  void exit_process(int code) override { exit(code); }
  void restart() override;
  bool has_shell_plugin() override { return shell_plugin_; }
  std::expected<void, std::string> open_address(const std::string& address) override;
  bool has_http_plugin() override { return http_plugin_; }
  std::string_view http_scope() override { return config_.http_scope; }
  platform::HttpClient* http_client() override { return services_.http; }
  void run_blocking(std::function<void()> job) override { executor_.run_blocking(std::move(job)); }

  int run(const SetupHook& setup);

 private:
  // main_window_gtk.cpp
  GtkWidget* create_main_window(GtkWidget* view);
  // Must run on the main thread; start_dragging posts it there.
  void begin_drag();
  bool has_close_listener();
  // web_view_gtk.cpp
  GtkWidget* create_web_view();
  // The GTK callbacks are static because C signal and scheme handlers have no `this`; the
  // application object comes in through the `self` pointer.
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  // invoke_gtk.cpp
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  // Members are destroyed in reverse order of declaration, so the router goes before the pools and
  // the dialogs go before the window they belong to. Keep that in mind when moving a line here.
  HostConfig config_;
  CommandRegistry registry_;
  Services services_;
  WindowFlags flags_;
  AssetScope assets_;
  std::unique_ptr<MediaServer> media_server_;  // serves assets_: declared after it
  // Shared ownership lets another holder keep the sink alive beyond this object.
  std::shared_ptr<PageSink> sink_;
  PoolExecutor executor_;
  ThreadPool requests_;
  IpcRouter router_;
  std::unique_ptr<HostWindow> main_;
  std::unique_ptr<GtkDialogs> dialogs_;
  std::unique_ptr<TaskbarOverlay> taskbar_;
#ifdef OXLE_AUTOMATION
  std::unique_ptr<platform::HttpClient> test_http_;
#endif
  std::unique_ptr<window::WindowAppearance> appearance_;
  // Atomic because the has_*_plugin getters read them on request threads without a lock.
  std::atomic<bool> process_plugin_{false}, shell_plugin_{false}, http_plugin_{false};
  std::mutex listeners_mutex_;
  // Count of page listeners per event name, guarded by listeners_mutex_. An event whose listeners
  // have all gone keeps an entry of 0.
  std::map<std::string, int> listeners_;
  // `exit` writes this and quitting_ inside a job posted to the main thread, which is why neither
  // needs to be atomic for that write.
  int exit_code_ = 0;
  bool quitting_ = false;
};

}  // namespace oxle::host
