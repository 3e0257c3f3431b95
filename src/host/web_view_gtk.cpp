// The web view: its context with the app and asset protocols, its settings and lockdown, and the
// navigation rules that keep the page on the app protocol.
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include "host/app_protocol.h"
#include "host/embedded_files.h"
#include "host/gtk_app.h"
#include "host/media_view_gtk.h"
#include "host/page_script.h"
#include "host/test_overrides_gtk.h"
#include "platform/launcher.h"

namespace oxle::host {
namespace {

constexpr const char* kHandlerName = "oxle";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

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

}  // namespace

Outcome GtkWebViewController::set_default_context_menus_enabled(bool enabled) {
  context_menus_ = enabled;
  return {};
}

// WebKitGTK binds no browser shortcuts of its own (reload, find, print, zoom are the embedder's);
// with the developer tools off nothing is left to switch off.
Outcome GtkWebViewController::set_browser_accelerator_keys_enabled(bool enabled) {
  WebKitSettings* s = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(s, enabled && devtools_);
  return {};
}

// WebKitGTK has no password manager and no form autofill.
Outcome GtkWebViewController::set_password_autosave_enabled(bool) { return {}; }
Outcome GtkWebViewController::set_general_autofill_enabled(bool) { return {}; }

Outcome GtkWebViewController::set_pinch_zoom_enabled(bool enabled) {
  pinch_zoom_ = enabled;
  return {};
}

Outcome GtkWebViewController::set_swipe_navigation_enabled(bool enabled) {
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_),
                                                              enabled);
  return {};
}

void GtkApp::on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AppResponse r = serve_app(kUiFiles, path ? path : "/");
  finish_with(request, r.status, r.mime, std::move(r.body),
              {{"Content-Security-Policy", self->config_.content_security_policy}});
}

void GtkApp::on_asset_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  const char* raw = webkit_uri_scheme_request_get_uri(request);
  std::string uri = raw ? raw : "";
  std::optional<std::string> path;
  if (starts_with(uri, kAssetOrigin)) {
    std::string rest = uri.substr(kAssetOrigin.size());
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
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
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
    if (self->shell_plugin_ && framework::is_external_address(uri))
      (void)self->services_.launcher->open_uri(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_app_address(uri) || uri == "about:blank") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkApp::create_web_view() {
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
  media_server_ = start_media_server(assets_);
  const std::string page_source = page_script(media_server_ ? media_server_->base_url() : "");
  WebKitUserScript* script =
      webkit_user_script_new(page_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                          nullptr);
#ifdef OXLE_AUTOMATION
  add_test_overrides(content);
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
  webkit_settings_set_enable_developer_extras(settings, config_.window.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is one small window of text and icons, painted well by the processor. Accelerated
  // compositing gives each of its painting threads a GL context of its own, which costs the web
  // process tens of MiB at idle (where GL is drawn in software, all of it ordinary memory).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  WebKitWebsitePolicies* policies = media_website_policies();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
                                            "website-policies", policies,
#ifdef OXLE_AUTOMATION
                                            "is-controlled-by-automation", TRUE,
#endif
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(policies);
  keep_fullscreen_in_window(WEBKIT_WEB_VIEW(view));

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
  connect_page_choosers(WEBKIT_WEB_VIEW(view), &flags_);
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
  g_object_unref(context);
  return view;
}

}  // namespace oxle::host
