/*
 * Asks Steam to start one game by its app id. The launch finds the Steam folder, reads its game
 * list again, refuses an id that is not in it, and only then builds a command line suited to how
 * that Steam was installed and hands it to the launcher.
 */
#include "steam_games/launch.h"

#include <unistd.h>

#include <algorithm>

#include "platform/launcher.h"
#include "steam_games/games.h"
#include "steam_locator/files.h"

namespace oxle::steam {

std::vector<std::string> steam_launch_argv(const SteamDir& dir, std::uint32_t app_id) {
  const std::string id = std::to_string(app_id);
  switch (dir.install) {
    case SteamInstall::Flatpak:
      return {"flatpak", "run", kFlatpakSteamId, "-applaunch", id};
    case SteamInstall::Snap:
      // The confined install is started through its own command, never the script in its data.
      return {"snap", "run", "steam", "-applaunch", id};
    case SteamInstall::Native:
      break;
  }
  // Execute permission alone would also hold for a folder that can be entered, so the script must
  // be a regular file as well; otherwise the command falls back to the PATH.
  const std::string script = join(dir.path, "steam.sh");
  if (is_regular_file(script) && ::access(script.c_str(), X_OK) == 0)
    return {script, "-applaunch", id};
  // Packaged installs keep their launcher on the PATH (Debian's in /usr/games).
  return {"steam", "-applaunch", id};
}

std::expected<void, std::string> launch_steam_game(std::uint32_t app_id,
                                                   platform::Launcher& launcher) {
  const auto dir = locate_steam_dir();
  if (!dir) return std::unexpected(std::string(kSteamUnavailable));
  auto games = steam_games(dir->path);
  if (!games) return std::unexpected(games.error());
  const bool listed = std::any_of(games->begin(), games->end(),
                                  [&](const SteamGame& g) { return g.app_id == app_id; });
  // An empty game list ends here too, since no entry can match.
  if (!listed) return std::unexpected(std::string(kGameNotInstalled));
  if (!launcher.spawn(steam_launch_argv(*dir, app_id)))
    return std::unexpected(std::string(kSteamCouldNotStart));
  return {};
}

}  // namespace oxle::steam
