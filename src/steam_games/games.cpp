/*
 * Builds the list of installed Steam games with titles and artwork. steam_games takes the
 * installed apps, keeps those the catalog calls games, looks for a picture for each in the library
 * cache and sorts by title. list_steam_games adds the search for Steam's folder; allow_artwork
 * then has to run before game_list_json, since it removes paths the page may not load. A catalog
 * failure fails the whole list, while missing artwork just leaves a game without a picture.
 */
#include "steam_games/games.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "commands/asset_approval.h"
#include "platform/nofollow.h"
#include "steam_formats/appinfo.h"
#include "steam_locator/files.h"
#include "steam_locator/locator.h"
#include "storage/text.h"

namespace oxle::steam {
namespace {

// In order of preference: find_artwork tries every place for one name before it moves on to the
// next.
constexpr std::array<std::string_view, 5> kArtworkNames = {
    "library_capsule.jpg", "library_600x900.jpg", "library_600x900_2x.jpg", "library_header.jpg",
    "header.jpg"};

// One catalog in memory at a time: it can be hundreds of megabytes, and the global search lists
// the games while the user types.
std::mutex g_catalog_mutex;

// Folds A to Z only, so "Game" and "GAME" match "game" whatever the locale.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The catalog's common name of an app that is a game, or nothing.
std::optional<std::string> catalog_game_name(const CatalogObject& apps, std::uint32_t id) {
  // Walks from the app id through "appinfo" to "common". A step that is missing or not an object
  // gives null, which passes down the chain to the single test of common_object.
  const CatalogValue* app = apps.find(std::to_string(id));
  const CatalogObject* app_object = app ? app->object() : nullptr;
  const CatalogValue* info = app_object ? app_object->find("appinfo") : nullptr;
  const CatalogObject* info_object = info ? info->object() : nullptr;
  const CatalogValue* common = info_object ? info_object->find("common") : nullptr;
  const CatalogObject* common_object = common ? common->object() : nullptr;
  if (!common_object) return std::nullopt;
  const CatalogValue* type = common_object->find("type");
  if (!type || !type->text() || !ascii_iequals(*type->text(), "game")) return std::nullopt;
  const CatalogValue* name = common_object->find("name");
  if (!name || !name->text()) return std::nullopt;
  return *name->text();
}

// Lets unique_ptr close the folder on every way out of hash_folders.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Exactly 40 hexadecimal digits, in either case.
bool is_hash_name(std::string_view name) {
  return name.size() == 40 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The app folder's hash sub-folders (real folders, not links), sorted by name as bytes.
std::vector<std::string> hash_folders(const std::string& app_folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(app_folder.c_str()));
  // An app without a folder of its own gives an empty list, not an error.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!is_hash_name(name)) continue;
    bool folder = entry->d_type == DT_DIR;
    // Some file systems do not report the type while listing, so it is looked up without following
    // links. A link is not a folder by either test and is left out.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      folder = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(st.st_mode);
    }
    if (folder) names.emplace_back(name);
  }
  // readdir promises no order; sorting makes the same picture win on every run.
  std::sort(names.begin(), names.end());
  for (auto& name : names) name = join(app_folder, name);
  return names;
}

// The canonical path of `candidate` when it is an image file inside the cache that is large
// enough to be real artwork.
std::optional<std::string> counts(const std::string& candidate, const std::string& cache) {
  // Links are resolved first, so the containment test judges the real location: a link inside the
  // cache that points elsewhere is refused.
  auto canonical = platform::canonical_path(candidate);
  if (!canonical || !is_within(*canonical, cache) || *canonical == cache) return std::nullopt;
  // A path that is not UTF-8 could not be named to the page unchanged.
  if (!storage::is_valid_utf8(*canonical)) return std::nullopt;
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // A file of exactly kMinArtworkBytes is still refused.
  if (static_cast<std::uint64_t>(st.st_size) <= kMinArtworkBytes) return std::nullopt;
  return canonical;
}

// For app 440 the order is 440/library_capsule.jpg, the same name in each hash folder, then
// 440_library_capsule.jpg, and only after those library_600x900.jpg.
std::optional<std::string> find_artwork(const std::string& cache, std::uint32_t id) {
  const std::string app_folder = join(cache, std::to_string(id));
  const auto hashes = hash_folders(app_folder);
  for (const std::string_view name : kArtworkNames) {
    if (auto found = counts(join(app_folder, name), cache)) return found;
    for (const auto& hash : hashes)
      if (auto found = counts(join(hash, name), cache)) return found;
    if (auto found = counts(join(cache, std::to_string(id) + "_" + std::string(name)), cache))
      return found;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<SteamGame>, std::string> steam_games(const std::string& steam_dir) {
  auto installed = installed_apps(steam_dir);
  if (!installed) return std::unexpected(installed.error());
  std::vector<SteamGame> games;
  // With nothing installed the catalog is not read, so a missing one does no harm here.
  if (installed->empty()) return games;

  std::vector<std::uint32_t> ids;
  // parse_appinfo needs ascending ids, so this relies on the order in which installed_apps yields
  // them.
  for (const auto& [id, name] : *installed) ids.push_back(id);
  {
    // Declared before the bytes and the catalog, so both are freed before the lock is released.
    // The artwork search and the sorting run outside it.
    std::lock_guard lock(g_catalog_mutex);
    // Asks for one byte more than the limit, so that a file over it can be told from one of
    // exactly kMaxCatalogBytes, which is accepted.
    auto bytes = read_regular_file(join(steam_dir, "appcache/appinfo.vdf"), kMaxCatalogBytes + 1);
    if (!bytes) return std::unexpected(std::string(kCatalogUnavailable));
    if (bytes->size() > kMaxCatalogBytes) return std::unexpected(std::string(kCatalogTooLarge));
    // Every entry is checked; only the installed apps are kept.
    auto catalog = parse_appinfo(*bytes, ids);
    if (!catalog) return std::unexpected(std::string(kCatalogUnreadable));
    const CatalogObject* apps = catalog->value.object();
    if (!apps) return std::unexpected(std::string(kCatalogUnexpected));
    for (const auto& [id, manifest_name] : *installed) {
      auto catalog_name = catalog_game_name(*apps, id);
      if (!catalog_name) continue;
      // The manifest's title wins unless it is blank, but the catalog name is needed either way,
      // since it shows that the app is a game.
      const bool use_manifest = manifest_name && !storage::is_blank(*manifest_name);
      games.push_back({id, use_manifest ? *manifest_name : std::move(*catalog_name), std::nullopt});
    }
  }

  if (auto cache = platform::canonical_path(join(steam_dir, "appcache/librarycache"))) {
    for (auto& game : games) game.artwork_path = find_artwork(*cache, game.app_id);
  }

  // Each title is lowered once here instead of in every comparison. Its index goes along, and the
  // stable sort keeps equal titles in their earlier order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(games.size());
  for (std::size_t i = 0; i < games.size(); ++i)
    keys.emplace_back(storage::unicode_lower(games[i].title), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SteamGame> sorted;
  sorted.reserve(games.size());
  // Each index occurs once, so no game is read after it was moved from.
  for (const auto& key : keys) sorted.push_back(std::move(games[key.second]));
  return sorted;
}

// Having no Steam folder is a normal answer, an unavailable and empty list; errors are kept for a
// Steam that was found but could not be read.
std::expected<SteamGameList, std::string> list_steam_games() {
  const auto dir = locate_steam_dir();
  if (!dir) return SteamGameList{false, {}};
  auto games = steam_games(dir->path);
  if (!games) return std::unexpected(games.error());
  return SteamGameList{true, std::move(*games)};
}

// Without an approver every path is cleared, but the games themselves stay in the list.
void allow_artwork(AssetApprover* assets, std::vector<SteamGame>& games) {
  for (auto& game : games) {
    if (!game.artwork_path) continue;
    auto allowed = assets ? assets->allow_file(*game.artwork_path)
                          : std::expected<std::string, std::string>(std::unexpected(""));
    // The scope canonicalises again; another answer means a link was swapped in meanwhile.
    if (!allowed || *allowed != *game.artwork_path) game.artwork_path.reset();
  }
}

// A game without artwork still carries the artworkPath key, set to null.
Json game_list_json(const SteamGameList& list) {
  Json games = Json::array();
  for (const auto& game : list.games) {
    games.push_back({{"appId", game.app_id},
                     {"title", game.title},
                     {"artworkPath", game.artwork_path ? Json(*game.artwork_path) : Json(nullptr)}});
  }
  return Json{{"available", list.available}, {"games", std::move(games)}};
}

}  // namespace oxle::steam
