// Where Steam keeps its files on this machine, its library folders and the apps installed in
// them. Everything here only reads; nothing is cached between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "steam_locator/manifest.h"

namespace oxle::steam {

// How the Steam folder was installed, which decides how Steam is started.
enum class SteamInstall { Native, Flatpak, Snap };

struct SteamDir {
  std::string path;  // canonical
  SteamInstall install = SteamInstall::Native;
};

struct SteamLibrary {
  std::string path;                    // as the library list gives it
  std::vector<std::uint32_t> app_ids;  // in the directory listing's order
};

// App id (ascending) to the manifest's name.
using InstalledApps = std::map<std::uint32_t, std::optional<std::string>>;

inline constexpr const char* kFlatpakSteamId = "com.valvesoftware.Steam";

// The folders where Steam lives, in the order they are tried: the links Steam keeps in
// ~/.steam, Debian's packaged install, the XDG data folder, then the Flatpak and Snap installs.
std::vector<std::string> steam_dir_candidates();

// The first candidate holding steamapps/libraryfolders.vdf, else the first that is a folder, or
// nothing when Steam is not installed.
std::optional<SteamDir> locate_steam_dir();

std::expected<std::vector<std::string>, std::string> steam_library_paths(const std::string& steam_dir);
std::expected<SteamLibrary, std::string> library_apps(const std::string& library);
std::expected<AppManifest, std::string> library_app_by_id(const SteamLibrary& library,
                                                          std::uint32_t app_id);
std::string app_install_dir(const std::string& library, const AppManifest& manifest);

// True when `install_dir` is exactly one plain folder name (nothing that climbs or roots).
bool is_single_folder_name(const std::string& install_dir);

inline constexpr const char* kLibraryFoldersUnreadable =
    "Steam\u2019s library folders could not be read.";

// The apps whose manifest has the installed bit and whose install folder exists, or
// kLibraryFoldersUnreadable.
std::expected<InstalledApps, std::string> installed_apps(const std::string& steam_dir);

}  // namespace oxle::steam
