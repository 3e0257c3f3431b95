// The configuration compiled into the program: identity, the main window, the page's content
// security policy and the permission sets of the main window.
#pragma once

#include <string>
#include <string_view>

#include "host/app.h"
#include "updates/feed_updater.h"

namespace oxle::config {

inline constexpr std::string_view kIdentifier = "app.velmoran.oxle";
inline constexpr std::string_view kProductName = "Oxle";
inline constexpr std::string_view kVersion = "0.5.0";
inline constexpr std::string_view kDescription = "A local-first desktop workspace for Linux.";

inline constexpr host::WindowSettings kMainWindow{
    .label = "main",
    .page = "index.html",
    .title = "Oxle",
    .width = 640,
    .height = 720,
    .resizable = false,
    .decorations = false,
    .transparent = true,
    .visible = false,  // shown by setup once placed
    .always_on_top = true,
    .skip_taskbar = false,
    .shadow = true,
    .focus = true,
    .center = false,
    .drag_drop_handler = false,  // the page's own drag and drop must work
    .devtools = false,
};

// The BambooHR host domain: the page's scoped HTTP plug-in reaches https addresses of it and its
// subdomains only (the teams tool's API host and photo hosts). The page's teams tool names the
// same domain.
inline constexpr std::string_view kHttpScopeDomain = "bamboohr.com";

// The content security policy sent with every page response.
std::string content_security_policy();

// The permission sets of the main window: every registry command plus the framework's own
// commands the page may call.
bool main_window_may_call(std::string_view command);

// The updater settings: the feed on the build's update host for this system and version, and
// the build's release key.
updates::UpdaterSettings updater_settings();

// All of the above, for the framework.
host::HostConfig host_config();

}  // namespace oxle::config
