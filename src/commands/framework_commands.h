// The framework's own commands that the page may call: events, the window, the application,
// the process and shell plug-ins. Their names carry a "plugin:" prefix, which no registry
// command has. Their arguments are decoded here, with the same texts as registry commands; the
// host only carries out what was decoded.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_registry.h"

namespace oxle::platform {
class HttpClient;
}

namespace oxle::framework {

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
inline constexpr std::string_view kHttpFetch = "plugin:http|fetch";
}  // namespace cmd

// The event the host emits when the user asks to close the window and the page listens for it.
inline constexpr std::string_view kCloseRequestedEvent = "oxle://close-requested";

bool is_framework_command(std::string_view name);
// Every framework command name, in a fixed order.
std::span<const std::string_view> framework_command_names();

// Addresses that shell open and links with target "_blank" may hand to the system: web,
// e-mail and telephone addresses, the scheme compared without regard to case.
bool is_external_address(std::string_view address);

// What the host carries out for the framework's commands. Called on request threads; the host
// posts window work to its main thread.
class FrameworkHost {
 public:
  virtual ~FrameworkHost() = default;

  virtual void listen(const std::string& event) = 0;
  virtual void unlisten(const std::string& event) = 0;
  virtual void emit(const std::string& event, const Json& payload) = 0;

  virtual std::string app_version() = 0;
  virtual std::string app_name() = 0;
  virtual std::string app_identifier() = 0;

  virtual void destroy_window() = 0;
  virtual void start_dragging() = 0;
  virtual void minimize() = 0;
  virtual bool is_focused() = 0;
  virtual bool is_minimized() = 0;
  virtual double scale_factor() = 0;

  // The process and shell commands exist only once their plug-ins were added.
  virtual bool has_process_plugin() = 0;
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
  virtual bool has_shell_plugin() = 0;
  // Opens an address that passed `is_external_address` in the system's handler.
  virtual std::expected<void, std::string> open_address(const std::string& address) = 0;

  // The scoped HTTP plug-in exists once added. Its requests reach only https addresses of
  // `http_scope()` and its subdomains, and run on the blocking pool with the host's client.
  virtual bool has_http_plugin() { return false; }
  virtual std::string_view http_scope() { return {}; }
  virtual platform::HttpClient* http_client() { return nullptr; }
  virtual void run_blocking(std::function<void()> job) { job(); }
};

// Decodes and carries out the framework command `name`, answering `respond` once. False (and
// no answer) when `name` is not a framework command the host carries out.
bool run_framework_command(std::string_view name, const Json& args, FrameworkHost& host,
                           const Responder& respond);

}  // namespace oxle::framework
