// Starting an installed game through Steam's own program.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "steam_locator/locator.h"

namespace oxle::platform {
class Launcher;
}

namespace oxle::steam {

inline constexpr const char* kSteamUnavailable = "Steam is unavailable.";
inline constexpr const char* kGameNotInstalled = "This game is no longer installed in Steam.";
inline constexpr const char* kSteamCouldNotStart = "Steam could not start this game.";

// The program and arguments that ask the Steam of `dir` to launch `app_id`.
std::vector<std::string> steam_launch_argv(const SteamDir& dir, std::uint32_t app_id);

// Checks that `app_id` is still a listed game, then asks Steam to launch it.
std::expected<void, std::string> launch_steam_game(std::uint32_t app_id,
                                                   platform::Launcher& launcher);

}  // namespace oxle::steam
