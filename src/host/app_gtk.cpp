// The application object over GTK 3 and WebKitGTK: one main window with its web view.
#include <gdk/gdkx.h>
#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "app/app_config.h"
#include "app/thread_pool.h"
#include "host/app.h"
#include "host/app_protocol.h"
#include "host/asset_scope.h"
#include "host/dialogs_gtk.h"
#include "host/framework_commands.h"
#include "host/ipc_router.h"
#include "host/main_thread.h"
#include "host/page_script.h"
#include "platform/launcher.h"

namespace oxle::host {
namespace {

constexpr const char* kHandlerName = "oxle";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Addresses a click on a link with target "_blank" may open in the system's handler.
bool is_external_address(std::string_view uri) {
  return starts_with(uri, "http://") || starts_with(uri, "https://") ||
         starts_with(uri, "mailto:") || starts_with(uri, "tel:");
}

bool is_app_address(std::string_view uri) {
  return starts_with(uri, std::string(config::kAppOrigin) + "/") || uri == config::kAppOrigin;
}

class PoolExecutor final : public Executor {
 public:
  PoolExecutor()
      : workers_(std::max(4u, std::thread::hardware_concurrency())), blocking_(32) {}
  void run_async(std::function<void()> job) override { workers_.submit(std::move(job)); }
  void run_blocking(std::function<void()> job) override { blocking_.submit(std::move(job)); }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

class GtkWebViewController final : public WebViewController {
 public:
  explicit GtkWebViewController(WebKitWebView* view) : view_(view) {}

  Outcome set_default_context_menus_enabled(bool enabled) override {
    context_menus_ = enabled;
    return {};
  }
  // WebKitGTK binds no browser shortcuts of its own (reload, find, print, zoom are the
  // embedder's); with the developer tools off nothing is left to switch off.
  Outcome set_browser_accelerator_keys_enabled(bool enabled) override {
    WebKitSettings* s = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(s, enabled && config::kMainWindow.devtools);
    return {};
  }
  // WebKitGTK has no password manager and no form autofill.
  Outcome set_password_autosave_enabled(bool) override { return {}; }
  Outcome set_general_autofill_enabled(bool) override { return {}; }
  Outcome set_pinch_zoom_enabled(bool enabled) override {
    pinch_zoom_ = enabled;
    return {};
  }
  Outcome set_swipe_navigation_enabled(bool enabled) override {
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_),
                                                                enabled);
    return {};
  }

  bool context_menus() const { return context_menus_; }
  bool pinch_zoom() const { return pinch_zoom_; }

 private:
  WebKitWebView* view_;
  bool context_menus_ = true;
  bool pinch_zoom_ = true;
};

class GtkApp;

class HostWindow final : public Window {
 public:
  HostWindow(GtkApp& app, GtkWidget* window, WebKitWebView* view)
      : app_(app), window_(window), view_(view), controller_(view) {}

  std::string_view label() const override { return config::kMainWindow.label; }

  Outcome with_webview(const std::function<void(WebViewController&)>& fn) override {
    run_on_main_and_wait([&] { fn(controller_); });
    return {};
  }

  std::optional<MonitorInfo> current_monitor() override {
    std::optional<MonitorInfo> out;
    run_on_main_and_wait([&] {
      GdkDisplay* display = gtk_widget_get_display(window_);
      GdkMonitor* monitor = nullptr;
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

  std::optional<unsigned long> native_handle() override {
    std::optional<unsigned long> out;
    run_on_main_and_wait([&] {
      gtk_widget_realize(window_);
      GdkWindow* gw = gtk_widget_get_window(window_);
      if (gw && GDK_IS_X11_WINDOW(gw)) out = gdk_x11_window_get_xid(gw);
    });
    return out;
  }

  Outcome show() override {
    run_on_main_and_wait([&] {
      gtk_widget_show_all(window_);
      gtk_window_present(GTK_WINDOW(window_));
    });
    return {};
  }

  void on_window_event(std::function<void(const WindowEvent&)> handler) override {
    std::lock_guard lock(handlers_mutex_);
    handlers_.push_back(std::move(handler));
  }

  void notify(WindowEventKind kind) { notify(WindowEvent{kind}); }
  void notify(const WindowEvent& event) {
    std::vector<std::function<void(const WindowEvent&)>> copy;
    {
      std::lock_guard lock(handlers_mutex_);
      copy = handlers_;
    }
    for (auto& h : copy) h(event);
  }

  void* toolkit_window() override { return window_; }

  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  GtkWebViewController& controller() { return controller_; }

 private:
  GtkApp& app_;
  GtkWidget* window_;
  WebKitWebView* view_;
  GtkWebViewController controller_;
  std::mutex handlers_mutex_;
  std::vector<std::function<void(const WindowEvent&)>> handlers_;
};

// Channel messages and events reach the page through script evaluated in its main world.
class PageSink final : public ChannelSink {
 public:
  void set_view(WebKitWebView* view) { view_ = view; }

  void channel_message(std::uint64_t id, std::uint64_t index, const Json& payload) override {
    evaluate(fmt::format("window.__OXLE__&&window.__OXLE__.channelMessage({},{},{})", id, index,
                         payload.dump()));
  }
  void channel_end(std::uint64_t id, std::uint64_t index) override {
    evaluate(fmt::format("window.__OXLE__&&window.__OXLE__.channelEnd({},{})", id, index));
  }
  void emit(std::string_view event, const Json& payload) {
    evaluate(fmt::format("window.__OXLE__&&window.__OXLE__.emit({},{})", Json(event).dump(),
                         payload.dump()));
  }

 private:
  void evaluate(std::string script) {
    // Posted even from the main thread, so scripts keep the order in which they were sent.
    post_to_main([view = view_, script = std::move(script)] {
      if (view)
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    });
  }
  WebKitWebView* view_ = nullptr;
};

class GtkApp final : public App, public FrameworkCommands {
 public:
  explicit GtkApp(CommandRegistry registry)
      : registry_(std::move(registry)),
        sink_(std::make_shared<PageSink>()),
        requests_(16),
        router_(registry_, services_, executor_, this, sink_) {
    services_.assets = &assets_;
    services_.window_flags = &flags_;
    services_.launcher = &platform::system_launcher();
  }

  // --- App
  Window* window(std::string_view label) override {
    return label == config::kMainWindow.label ? main_.get() : nullptr;
  }
  Services& services() override { return services_; }

  Outcome add_plugin(Plugin plugin) override {
    switch (plugin) {
      case Plugin::Dialogs:
        dialogs_ = std::make_unique<GtkDialogs>(GTK_WINDOW(main_->widget()));
        services_.dialogs = dialogs_.get();
        break;
      case Plugin::Process: process_plugin_ = true; break;
      case Plugin::Shell: shell_plugin_ = true; break;
      case Plugin::Http: http_plugin_ = true; break;
    }
    return {};
  }

  void emit(std::string_view event, const Json& payload) override { sink_->emit(event, payload); }

  // --- FrameworkCommands (request threads)
  bool handle(std::string_view name, const Json& args, Responder& respond) override {
    using namespace cmd;
    if (name == kListen || name == kUnlisten) {
      const std::string event = args.value("event", "");
      std::lock_guard lock(listeners_mutex_);
      if (name == kListen) {
        listeners_[event] += 1;
      } else if (listeners_[event] > 0) {
        listeners_[event] -= 1;
      }
      respond(Json(nullptr));
      return true;
    }
    if (name == kEmit || name == kEmitTo) {
      sink_->emit(args.value("event", ""), args.contains("payload") ? args["payload"] : Json());
      respond(Json(nullptr));
      return true;
    }
    if (name == kAppVersion) return answer(respond, Json(config::kVersion));
    if (name == kAppName) return answer(respond, Json(config::kProductName));
    if (name == kAppIdentifier) return answer(respond, Json(config::kIdentifier));
    if (name == kWindowDestroy) {
      post_to_main([this] { gtk_widget_destroy(main_->widget()); });
      return answer(respond, Json(nullptr));
    }
    if (name == kWindowMinimize) {
      post_to_main([this] { gtk_window_iconify(GTK_WINDOW(main_->widget())); });
      return answer(respond, Json(nullptr));
    }
    if (name == kWindowIsFocused || name == kWindowIsMinimized || name == kWindowScaleFactor) {
      Json value;
      run_on_main_and_wait([&] {
        GtkWidget* w = main_->widget();
        if (name == kWindowIsFocused) {
          value = static_cast<bool>(gtk_window_is_active(GTK_WINDOW(w)));
        } else if (name == kWindowIsMinimized) {
          GdkWindow* gw = gtk_widget_get_window(w);
          value = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
        } else {
          value = gtk_widget_get_scale_factor(w);
        }
      });
      return answer(respond, value);
    }
    if (name == kWindowStartDragging) {
      post_to_main([this] { begin_drag(); });
      return answer(respond, Json(nullptr));
    }
    if (name == kProcessExit && process_plugin_) {
      const int code = args.value("code", 0);
      post_to_main([this, code] {
        exit_code_ = code;
        quitting_ = true;
        gtk_main_quit();
      });
      return answer(respond, Json(nullptr));
    }
    if (name == kProcessRestart && process_plugin_) {
      post_to_main([] {
        char exe[4096];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
          exe[n] = '\0';
          char* argv[] = {exe, nullptr};
          ::execv(exe, argv);
        }
      });
      return answer(respond, Json(nullptr));
    }
    if (name == kShellOpen && shell_plugin_) {
      const std::string target = args.value("path", "");
      if (!is_external_address(target)) {
        respond(fail("Only web, e-mail and telephone addresses can be opened."));
        return true;
      }
      auto opened = services_.launcher->open_uri(target);
      if (!opened) {
        respond(fail(opened.error()));
      } else {
        respond(Json(nullptr));
      }
      return true;
    }
    return false;
  }

  bool has_close_listener() {
    std::lock_guard lock(listeners_mutex_);
    auto it = listeners_.find(std::string(kCloseRequestedEvent));
    return it != listeners_.end() && it->second > 0;
  }

  int run(const SetupHook& setup);

 private:
  static bool answer(Responder& respond, Json value) {
    respond(std::move(value));
    return true;
  }

  void begin_drag() {
    GtkWidget* w = main_->widget();
    GdkDisplay* display = gtk_widget_get_display(w);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(w), 1, x, y, gtk_get_current_event_time());
  }

  void create_window();
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  CommandRegistry registry_;
  Services services_;
  WindowFlags flags_;
  AssetScope assets_;
  std::shared_ptr<PageSink> sink_;
  PoolExecutor executor_;
  ThreadPool requests_;
  IpcRouter router_;
  std::unique_ptr<HostWindow> main_;
  std::unique_ptr<GtkDialogs> dialogs_;
  std::atomic<bool> process_plugin_{false}, shell_plugin_{false}, http_plugin_{false};
  std::mutex listeners_mutex_;
  std::map<std::string, int> listeners_;
  int exit_code_ = 0;
  bool quitting_ = false;
};

gboolean GtkApp::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // Only the app's own page gets an answer: the main frame never leaves the app protocol and
  // frames of other origins are never loaded, so a message comes from the app's code.
  const char* uri = webkit_web_view_get_uri(self->main_->view());
  if (!uri || !is_app_address(uri)) {
    webkit_script_message_reply_return_error_message(reply, "Refused: not the app page.");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "Malformed request.");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string request(text ? text : "");
  g_free(text);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  // The request leaves the main thread at once; its answer is posted back to it.
  self->requests_.submit([self, request = std::move(request), context, reply] {
    auto respond = [context, reply, answered = std::make_shared<std::atomic<bool>>(false)](Reply r) {
      if (answered->exchange(true)) return;
      std::string json = r ? r->dump(-1, ' ', false, Json::error_handler_t::replace) : std::string();
      std::string error = r ? std::string() : r.error();
      const bool ok = r.has_value();
      post_to_main([context, reply, ok, json = std::move(json), error = std::move(error)] {
        if (ok) {
          JSCValue* v = jsc_value_new_from_json(context, json.c_str());
          webkit_script_message_reply_return_value(reply, v);
          g_object_unref(v);
        } else {
          webkit_script_message_reply_return_error_message(reply, error.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };
    Json parsed = Json::parse(request, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
      respond(fail("Malformed request."));
      return;
    }
    Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
    self->router_.handle(parsed["cmd"].get<std::string>(), std::move(args), respond);
  });
  return TRUE;
}

void finish_with(WebKitURISchemeRequest* request, int status, const std::string& mime,
                 std::string body, const std::vector<std::pair<std::string, std::string>>& headers) {
  auto* copy = new std::string(std::move(body));
  const auto size = copy->size();
  GBytes* bytes = g_bytes_new_with_free_func(copy->data(), size,
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void GtkApp::on_app_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  AppResponse r = serve_app(kUiFiles, path ? path : "/");
  static const std::string csp = config::content_security_policy();
  finish_with(request, r.status, r.mime, std::move(r.body), {{"Content-Security-Policy", csp}});
}

void GtkApp::on_asset_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  const char* raw = webkit_uri_scheme_request_get_uri(request);
  std::string uri = raw ? raw : "";
  const std::string prefix = std::string(config::kAssetOrigin);
  std::optional<std::string> path;
  if (starts_with(uri, prefix)) {
    std::string rest = uri.substr(prefix.size());
    if (auto q = rest.find_first_of("?#"); q != std::string::npos) rest.resize(q);
    path = asset_path_from_url_path(rest);
  }
  std::optional<std::string> range;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(h, "Range")) range = value;
  }
  AssetResponse r;
  if (path) {
    r = serve_asset(self->assets_, *path,
                    range ? std::optional<std::string_view>(*range) : std::nullopt);
  } else {
    r.status = 403;
  }
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
  if (r.stream) {
    // A large whole file: the web view reads it from the opened descriptor as it needs it.
    GInputStream* stream = g_unix_input_stream_new(r.stream.release(), TRUE);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.stream_size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    return;
  }
  finish_with(request, r.status, r.mime.empty() ? "text/plain" : r.mime, std::move(r.body),
              r.headers);
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is ever downloaded or shown outside the page.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* raw = webkit_uri_request_get_uri(req);
  std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with target "_blank" to the web, e-mail or telephone opens in the system's handler.
    if (self->shell_plugin_ && is_external_address(uri)) (void)self->services_.launcher->open_uri(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_app_address(uri) || uri == "about:blank") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkApp::create_window() {
  const auto& cfg = config::kMainWindow;
  WebKitWebContext* context = webkit_web_context_new();
#ifdef OXLE_AUTOMATION
  webkit_web_context_set_automation_allowed(context, TRUE);
#endif
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
  webkit_web_context_register_uri_scheme(context, "app", on_app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", on_asset_scheme, this, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                          nullptr);
#ifdef OXLE_AUTOMATION
  // The floor of the invoke benchmark: a script-message round trip answered at once, with no
  // routing. Test builds only.
  g_signal_connect(content, "script-message-with-reply-received::oxleFloor",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                     JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "oxleFloor",
                                                                          nullptr);
#endif

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, cfg.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
#ifdef OXLE_AUTOMATION
                                            "is-controlled-by-automation", TRUE,
#endif
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(cfg.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
  gtk_widget_set_size_request(window, cfg.width, cfg.height);
  gtk_window_set_resizable(GTK_WINDOW(window), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window), cfg.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), cfg.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), cfg.focus);
  gtk_window_set_position(GTK_WINDOW(window), cfg.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  if (cfg.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  main_ = std::make_unique<HostWindow>(*this, window, WEBKIT_WEB_VIEW(view));
  sink_->set_view(WEBKIT_WEB_VIEW(view));

#ifdef OXLE_AUTOMATION
  // A driver ending its session closes the page; the program ends with it.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     gtk_widget_destroy(static_cast<GtkApp*>(self)->main_->widget());
                   }),
                   this);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) {
                                        return static_cast<GtkApp*>(s)->main_->view();
                                      }),
                                      self);
                   }),
                   this);
#endif

  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self) -> gboolean {
                     return !static_cast<GtkApp*>(self)->main_->controller().context_menus();
                   }),
                   this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // A new document starts with no listeners: those of the page before it are gone, and a close
  // request must not wait for a handler that no longer exists.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto* app = static_cast<GtkApp*>(self);
                     std::lock_guard lock(app->listeners_mutex_);
                     app->listeners_.clear();
                   }),
                   this);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;  // no second web view, ever
                   }),
                   nullptr);
  // Pinch zoom changes the zoom level; put it back when zooming is off.
  g_signal_connect(view, "notify::zoom-level",
                   G_CALLBACK(+[](GObject* v, GParamSpec*, gpointer self) {
                     auto* app = static_cast<GtkApp*>(self);
                     if (!app->main_->controller().pinch_zoom() &&
                         webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(v)) != 1.0)
                       webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(v), 1.0);
                   }),
                   this);
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* app = static_cast<GtkApp*>(self);
                     app->main_->notify(WindowEventKind::CloseRequested);
                     if (!app->has_close_listener()) return FALSE;
                     app->emit(kCloseRequestedEvent, Json::object());
                     return TRUE;  // the page decides
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<GtkApp*>(self);
                     if (!app->quitting_) {
                       app->quitting_ = true;
                       gtk_main_quit();
                     }
                   }),
                   this);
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
                     event.width = width * scale;
                     event.height = height * scale;
                     static_cast<GtkApp*>(self)->main_->notify(event);
                   }),
                   this);
  g_signal_connect(window, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkApp*>(self)->main_->notify(WindowEventKind::Moved);
                     return FALSE;
                   }),
                   this);
  g_object_unref(context);
}

int GtkApp::run(const SetupHook& setup) {
  mark_main_thread();
  create_window();
  if (setup) {
    auto ok = setup(*this);
    if (!ok) return 1;
  }
  webkit_web_view_load_uri(main_->view(),
                           (std::string(config::kAppOrigin) + "/" + std::string(config::kMainWindow.page)).c_str());
  gtk_main();
  return exit_code_;
}

}  // namespace

int run_app(CommandRegistry registry, SetupHook setup) {
  // X11 lets the program place its window; Wayland does not.
  gdk_set_allowed_backends("x11");
  g_set_prgname(std::string(config::kIdentifier).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  auto app = std::make_unique<GtkApp>(std::move(registry));
  const int code = app->run(setup);
  // Threads of the pools may still run commands; leave without tearing the world down under
  // them, as the process ends anyway.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace oxle::host
