// Commands carried out by the command layer itself: the two window-behaviour flags.
#include "commands/command_registry.h"
#include "app/registry.h"
#include "storage/config_dir.h"

namespace oxle {

// Both setters decode `enabled` before they look at the services, so a missing or non-boolean
// value is answered as an args error even when there are no window flags. Without window flags the
// decoded value is dropped and the answer is still null.
void register_core_commands(CommandRegistry& registry) {
  registry.add("set_auto_dismiss", RunMode::Request, [](Call& call) -> Reply {
    const bool enabled = call.args.flag("enabled");
    if (call.services.window_flags) call.services.window_flags->auto_dismiss.store(enabled);
    return Json(nullptr);
  });
  registry.add("set_restore_to_cursor_monitor", RunMode::Request, [](Call& call) -> Reply {
    const bool enabled = call.args.flag("enabled");
    if (call.services.window_flags)
      call.services.window_flags->restore_to_cursor_monitor.store(enabled);
    return Json(nullptr);
  });
  registry.add("oxle_updates_supported", RunMode::Request,
               [](Call&) -> Reply { return Json(storage::is_installed_build()); });
}

}  // namespace oxle
