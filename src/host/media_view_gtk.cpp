#include "host/media_view_gtk.h"

#include "host/app.h"

namespace oxle::host {

std::unique_ptr<MediaServer> start_media_server(const AssetScope& scope) {
  auto server = MediaServer::start(scope, std::string(kAppOrigin));
  if (!server) return nullptr;
  return std::move(*server);
}

WebKitWebsitePolicies* media_website_policies() {
  return webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
}

void keep_fullscreen_in_window(WebKitWebView* view) {
  // Handling both signals stops the web view from making its top-level window full screen (or
  // leaving a full screen it never entered); the element still fills the web view.
  auto stay = +[](WebKitWebView*, gpointer) -> gboolean { return TRUE; };
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(stay), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(stay), nullptr);
}

}  // namespace oxle::host
