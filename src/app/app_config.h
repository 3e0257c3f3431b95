// The configuration compiled into the program: identity, the main window, the page's content
// security policy and the permission sets of the main window.
#pragma once

#include <string>
#include <string_view>

namespace oxle::config {

inline constexpr std::string_view kIdentifier = "app.velmoran.oxle";
inline constexpr std::string_view kProductName = "Oxle";
inline constexpr std::string_view kVersion = "0.5.0";
inline constexpr std::string_view kDescription = "A local-first desktop workspace for Windows.";

struct MainWindow {
  std::string_view label = "main";
  std::string_view page = "index.html";
  std::string_view title = "Oxle";
  int width = 640;  // logical pixels
  int height = 720;
  bool resizable = false;
  bool decorations = false;
  bool transparent = true;
  bool visible = false;  // shown by setup once placed
  bool always_on_top = true;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focus = true;
  bool center = false;
  bool drag_drop_handler = false;  // the page's own drag and drop must work
  bool devtools = false;
};

inline constexpr MainWindow kMainWindow{};

// Origins of the two protocols the web view loads from.
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";

// The content security policy sent with every page response.
std::string content_security_policy();

// The permission sets of the main window: every registry command plus the framework's own
// commands the page may call.
bool main_window_may_call(std::string_view command);

}  // namespace oxle::config
