/*
 * Holds the fixed list of registry command names, separate from the handlers in CommandRegistry.
 * Listing a name here registers no handler, and adding a handler does not list its name, so the
 * two have to be kept in step by hand. dispatch looks only at the registry and does not read this
 * list.
 */
#include <string_view>
#include <vector>

#include "commands/command_registry.h"

namespace oxle {

// The vector is built on the first call, which C++ makes thread-safe, and shared afterwards. Its
// views point at string literals, so they stay valid for the whole run.
const std::vector<std::string_view>& registry_command_names() {
  static const std::vector<std::string_view> kNames = {
      "load_app_config",        "save_app_config",
      "delete_app_config",      "get_app_config_dir",
      "workspace_read",         "workspace_write",
      "get_workspace_root",     "open_workspace_folder",
      "protect_data",           "unprotect_data",
      "set_auto_dismiss",       "set_restore_to_cursor_monitor",
      "set_window_material",    "get_windows_accent",
      "get_icon_packs",         "get_icons_in_pack",
      "approve_icon_asset",     "notes_search",
      "media_search",           "fetch_jira_issue",
      "notes_context",          "get_notes_root",
      "notes_use_managed",      "open_notes_folder",
      "notes_choose_folder",    "notes_choose_editor",
      "notes_list",             "notes_read",
      "notes_write",            "notes_create_dir",
      "notes_remove",           "notes_open_external",
      "update_pomodoro_badge",  "vault_read",
      "vault_write",            "vault_lock",
      "verify_user_biometrics", "media_roots",
      "media_add_folder",       "media_remove_folder",
      "media_browse",           "media_metadata",
      "media_resolve",          "launch_external_player",
      "choose_external_player", "steam_list_games",
      "steam_launch_game",      "oxle_updates_supported",
      "check_oxle_update",      "download_oxle_update",
      "install_oxle_update",
  };
  return kNames;
}

}  // namespace oxle
