/*
 * Connects the page's two Steam commands to the code that lists and launches games, turning its
 * errors into failed replies.
 */
#include "steam_games/commands.h"

#include "commands/command_registry.h"
#include "steam_games/games.h"
#include "steam_games/launch.h"

namespace oxle {

void register_steam_games_commands(CommandRegistry& registry) {
  registry.add("steam_list_games", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    auto list = steam::list_steam_games();
    if (!list) return fail(list.error());
    // Must come before the JSON is built: it clears the artwork paths that were not approved, so
    // the page does not receive them.
    steam::allow_artwork(call.services.assets, list->games);
    return steam::game_list_json(*list);
  });

  registry.add("steam_launch_game", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    const std::uint32_t app_id = call.args.app_id("appId");
    if (!call.services.launcher) return fail(steam::kSteamCouldNotStart);
    if (auto launched = steam::launch_steam_game(app_id, *call.services.launcher); !launched)
      return fail(launched.error());
    return Json(nullptr);
  });
}

}  // namespace oxle
