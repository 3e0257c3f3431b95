// The framework's own commands that the page may call: events, the window, the application,
// the process and shell plug-ins. Their names carry a "plugin:" prefix, which no registry
// command has.
#pragma once

#include <string_view>

namespace oxle::host {

namespace cmd {
inline constexpr std::string_view kListen = "plugin:event|listen";
inline constexpr std::string_view kUnlisten = "plugin:event|unlisten";
inline constexpr std::string_view kEmit = "plugin:event|emit";
inline constexpr std::string_view kEmitTo = "plugin:event|emit_to";
inline constexpr std::string_view kAppVersion = "plugin:app|version";
inline constexpr std::string_view kAppName = "plugin:app|name";
inline constexpr std::string_view kAppIdentifier = "plugin:app|identifier";
inline constexpr std::string_view kWindowDestroy = "plugin:window|destroy";
inline constexpr std::string_view kWindowStartDragging = "plugin:window|start_dragging";
inline constexpr std::string_view kWindowMinimize = "plugin:window|minimize";
inline constexpr std::string_view kWindowIsFocused = "plugin:window|is_focused";
inline constexpr std::string_view kWindowIsMinimized = "plugin:window|is_minimized";
inline constexpr std::string_view kWindowScaleFactor = "plugin:window|scale_factor";
inline constexpr std::string_view kProcessExit = "plugin:process|exit";
inline constexpr std::string_view kProcessRestart = "plugin:process|restart";
inline constexpr std::string_view kShellOpen = "plugin:shell|open";
}  // namespace cmd

// The event the host emits when the user asks to close the window and the page listens for it.
inline constexpr std::string_view kCloseRequestedEvent = "oxle://close-requested";

bool is_framework_command(std::string_view name);

}  // namespace oxle::host
