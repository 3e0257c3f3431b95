#pragma once

namespace oxle {
class CommandRegistry;

// steam_list_games and steam_launch_game.
void register_steam_games_commands(CommandRegistry& registry);
}  // namespace oxle
