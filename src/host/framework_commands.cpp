/*
 * Tells the framework's own command names from others by exact comparison with a fixed list, so a
 * new constant in `cmd` is not recognised until it is added here too; the "plugin:" prefix alone
 * is not enough.
 */
#include "host/framework_commands.h"

#include <array>

namespace oxle::host {

bool is_framework_command(std::string_view name) {
  static constexpr std::array kNames = {
      cmd::kListen,          cmd::kUnlisten,           cmd::kEmit,
      cmd::kEmitTo,          cmd::kAppVersion,         cmd::kAppName,
      cmd::kAppIdentifier,   cmd::kWindowDestroy,      cmd::kWindowStartDragging,
      cmd::kWindowMinimize,  cmd::kWindowIsFocused,    cmd::kWindowIsMinimized,
      cmd::kWindowScaleFactor, cmd::kProcessExit,      cmd::kProcessRestart,
      cmd::kShellOpen,
  };
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

}  // namespace oxle::host
