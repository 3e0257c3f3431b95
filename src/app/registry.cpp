/*
 * Builds the command table by passing one local registry through each feature's register function
 * in turn and returning it by value. Should two features add the same name, the later call wins,
 * because add overwrites the entry, so the order here would then matter.
 */
#include "app/registry.h"

#include "file_search/commands.h"
#include "icons/commands.h"
#include "jira/commands.h"
#include "media/commands.h"
#include "notes/commands.h"
#include "pomodoro_badge/commands.h"
#include "steam_games/commands.h"
#include "storage/commands.h"
#include "updates/commands.h"
#include "vault/commands.h"
#include "window/commands.h"

namespace oxle {

CommandRegistry build_command_registry() {
  CommandRegistry registry;
  register_core_commands(registry);
  register_storage_commands(registry);
  register_icon_commands(registry);
  register_notes_commands(registry);
  register_media_commands(registry);
  register_pomodoro_badge_commands(registry);
  register_vault_commands(registry);
  register_jira_commands(registry);
  register_steam_games_commands(registry);
  register_window_commands(registry);
  register_file_search_commands(registry);
  register_updates_commands(registry);
  return registry;
}

}  // namespace oxle
