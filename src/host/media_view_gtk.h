// What the web view needs for the page's media players: the loopback media server, autoplay,
// and full screen kept inside the fixed window.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "host/media_server.h"

namespace oxle::host {

// The running media server, or null when it could not start (the page then has no media
// address and says so when it plays).
std::unique_ptr<MediaServer> start_media_server(const AssetScope& scope);

// Website policies that let media start without a gesture: the next track starts by itself.
// The caller owns the reference.
WebKitWebsitePolicies* media_website_policies();

// An element that asks for full screen fills the web view; the window keeps its size.
void keep_fullscreen_in_window(WebKitWebView* view);

}  // namespace oxle::host
