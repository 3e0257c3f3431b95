// The installed Steam games: the installed apps joined with Steam's catalog, with a title and a
// local artwork image each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/json.h"

namespace oxle {
class AssetApprover;
}

namespace oxle::steam {

struct SteamGame {
  std::uint32_t app_id = 0;
  std::string title;
  std::optional<std::string> artwork_path;  // canonical, inside Steam's library cache
};

struct SteamGameList {
  bool available = false;  // the Steam folder was found
  std::vector<SteamGame> games;
};

// A catalog of exactly this size is read; one byte more is refused.
inline constexpr std::size_t kMaxCatalogBytes = 268'435'456;
// Artwork files must be larger than this.
inline constexpr std::uint64_t kMinArtworkBytes = 128;

inline constexpr const char* kCatalogUnavailable =
    "Steam\u2019s game catalog is unavailable. Open Steam and refresh this view.";
inline constexpr const char* kCatalogTooLarge = "Steam\u2019s game catalog is too large to load.";
inline constexpr const char* kCatalogUnreadable =
    "Oxle could not read this version of Steam\u2019s game catalog.";
inline constexpr const char* kCatalogUnexpected =
    "Steam\u2019s game catalog has an unexpected format.";

// The listed games of the Steam folder `steam_dir`, sorted by lower-cased title, artwork not yet
// allowed for the page; or one of the messages above (or the library list's).
std::expected<std::vector<SteamGame>, std::string> steam_games(const std::string& steam_dir);

// Locates Steam and lists its games; Steam not found gives `available` false.
std::expected<SteamGameList, std::string> list_steam_games();

// Allows each game's artwork for the page, one file at a time; a game whose file cannot be
// allowed keeps no artwork.
void allow_artwork(AssetApprover* assets, std::vector<SteamGame>& games);

Json game_list_json(const SteamGameList& list);

}  // namespace oxle::steam
