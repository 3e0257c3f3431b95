/*
 * Answers the page's plug-in commands by decoding their arguments and calling a FrameworkHost,
 * which does the actual work. run_framework_command filters first: an unknown name, or one whose
 * plug-in the host lacks, returns false and leaves the answer to the caller. A fetch is decoded at
 * once and sent through the host's blocking pool, while the other commands run under guarded on
 * the calling thread.
 */
#include "commands/framework_commands.h"

#include <array>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "commands/http_fetch.h"

namespace oxle::framework {
namespace {

bool has_scheme(std::string_view address, std::string_view scheme) {
  if (address.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // Only the address is lowered, so `scheme` must be passed in lower case. The cast matters
    // because tolower is undefined for negative values, which bytes from 0x80 up have where char
    // is signed.
    if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
  }
  return true;
}

// Every listed name except kHttpFetch needs a branch here; a name added to the list without one
// gets the "not found" answer at the end.
Reply run(std::string_view name, const Args& args, FrameworkHost& host) {
  using namespace cmd;
  if (name == kListen) {
    host.listen(args.text("event"));
    return Json(nullptr);
  }
  if (name == kUnlisten) {
    host.unlisten(args.text("event"));
    return Json(nullptr);
  }
  if (name == kEmit || name == kEmitTo) {
    // Every listener of the one page gets the event; a target names no other page here.
    if (name == kEmitTo) (void)args.text("target");
    const std::string event = args.text("event");
    // A payload left out and an explicit null both reach the listeners as null.
    const Json* payload = args.optional_value("payload");
    host.emit(event, payload ? *payload : Json(nullptr));
    return Json(nullptr);
  }
  if (name == kAppVersion) return Json(host.app_version());
  if (name == kAppName) return Json(host.app_name());
  if (name == kAppIdentifier) return Json(host.app_identifier());
  if (name == kWindowDestroy) {
    host.destroy_window();
    return Json(nullptr);
  }
  if (name == kWindowMinimize) {
    host.minimize();
    return Json(nullptr);
  }
  if (name == kWindowStartDragging) {
    host.start_dragging();
    return Json(nullptr);
  }
  if (name == kWindowIsFocused) return Json(host.is_focused());
  if (name == kWindowIsMinimized) return Json(host.is_minimized());
  if (name == kWindowScaleFactor) return Json(host.scale_factor());
  if (name == kProcessExit) {
    // The code is decoded before the host is called, so a missing one, or 2147483648, gives an
    // args error and the process keeps running.
    host.exit(args.int32("code"));
    return Json(nullptr);
  }
  if (name == kProcessRestart) {
    host.restart();
    return Json(nullptr);
  }
  if (name == kShellOpen) {
    const std::string target = args.text("path");
    // The test comes before the host sees the text, so a plain file path is refused here.
    if (!is_external_address(target))
      return fail("Only web, e-mail and telephone addresses can be opened.");
    if (auto opened = host.open_address(target); !opened) return fail(opened.error());
    return Json(nullptr);
  }
  return fail(fmt::format("Command {} not found", name));
}

// Decodes a fetch on the request thread and sends it from the blocking pool.
bool start_fetch(std::string_view name, const Json& args, FrameworkHost& host,
                 const Responder& respond) {
  if (!host.has_http_plugin()) return false;
  // Set only when decoding succeeds, so it may be dereferenced below once `decoded` holds a value.
  std::optional<FetchRequest> request;
  Reply decoded = guarded(name, [&]() -> Reply {
    Args decoded_args{std::string(name), args};
    auto checked = decode_fetch(decoded_args, host.http_scope());
    if (!checked) return fail(checked.error());
    request = std::move(*checked);
    return Json(nullptr);
  });
  // The client is checked after decoding, so a malformed request gets its own error text and not
  // kFetchFailed.
  platform::HttpClient* http = host.http_client();
  if (decoded && !http) decoded = fail(std::string(kFetchFailed));
  if (!decoded) {
    respond(std::move(decoded));
    return true;
  }
  // The job owns the request and copies of the name and responder but only points to the client,
  // which must live until the job has run. The default run_blocking runs the job inline, so the
  // answer may come before this function returns.
  host.run_blocking([command = std::string(name), http, request = std::move(*request), respond] {
    respond(guarded(command, [&] { return run_fetch(*http, request); }));
  });
  return true;
}

}  // namespace

// The array is static, so the returned span stays valid after the call.
std::span<const std::string_view> framework_command_names() {
  static constexpr std::array kNames = {
      cmd::kListen,            cmd::kUnlisten,       cmd::kEmit,
      cmd::kEmitTo,            cmd::kAppVersion,     cmd::kAppName,
      cmd::kAppIdentifier,     cmd::kWindowDestroy,  cmd::kWindowStartDragging,
      cmd::kWindowMinimize,    cmd::kWindowIsFocused, cmd::kWindowIsMinimized,
      cmd::kWindowScaleFactor, cmd::kProcessExit,    cmd::kProcessRestart,
      cmd::kShellOpen,         cmd::kHttpFetch,
  };
  return kNames;
}

bool is_framework_command(std::string_view name) {
  for (auto n : framework_command_names())
    if (n == name) return true;
  return false;
}

bool is_external_address(std::string_view address) {
  return has_scheme(address, "http://") || has_scheme(address, "https://") ||
         has_scheme(address, "mailto:") || has_scheme(address, "tel:");
}

bool run_framework_command(std::string_view name, const Json& args, FrameworkHost& host,
                           const Responder& respond) {
  if (!is_framework_command(name)) return false;
  // This must come before run, which would carry out an exit or restart without asking about the
  // plug-in.
  if ((name == cmd::kProcessExit || name == cmd::kProcessRestart) && !host.has_process_plugin())
    return false;
  if (name == cmd::kShellOpen && !host.has_shell_plugin()) return false;
  if (name == cmd::kHttpFetch) return start_fetch(name, args, host, respond);
  respond(guarded(name, [&] {
    Args decoded{std::string(name), args};
    return run(name, decoded, host);
  }));
  return true;
}

}  // namespace oxle::framework
