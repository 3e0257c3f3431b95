/*
 * Finds the Steam folder and works out which apps are installed in it. The candidate folders give
 * one canonical folder with its install kind; from there the library list leads to the library
 * folders, each library's file names lead to app ids, and each id leads to a parsed manifest. A
 * broken library list fails the whole lookup, while an unreadable library or manifest only drops
 * its own apps. Each call goes back to disk, so a folder or manifest can disappear between two
 * steps and the later step has to cope.
 */
#include "steam_locator/locator.h"

#include <dirent.h>

#include <cerrno>
#include <memory>

#include "platform/nofollow.h"
#include "platform/system_paths.h"
#include "steam_formats/vdf_text.h"
#include "steam_locator/files.h"
#include "steam_locator/numbers.h"
#include "storage/text.h"

namespace oxle::steam {
namespace {

// Manifests and the library list are small; this only keeps a stray huge file from being
// read whole into memory.
constexpr std::size_t kMaxTextFile = 64u << 20;

std::expected<VdfPair, std::string> read_vdf_file(const std::string& path) {
  // Reading stops silently at the limit it is given, so one byte more is requested to tell a full
  // file from a cut one: 67,108,864 bytes pass, 67,108,865 are refused.
  auto text = read_regular_file(path, kMaxTextFile + 1);
  if (!text) return std::unexpected(std::string("cannot read ") + path);
  if (text->size() > kMaxTextFile) return std::unexpected(std::string("too large: ") + path);
  if (!storage::is_valid_utf8(*text)) return std::unexpected(std::string("not UTF-8: ") + path);
  return parse_vdf_text(*text);
}

std::string flatpak_root(const std::string& home) {
  return home + "/.var/app/" + kFlatpakSteamId;
}

// The folder is already canonical, so the Flatpak and Snap roots are resolved the same way before
// comparing; a root that does not resolve rules out its kind. Whole components are compared, so a
// folder under ~/snap/steam2 does not count as Snap.
SteamInstall install_of(const std::string& canonical, const std::string& home) {
  const auto flatpak = platform::canonical_path(flatpak_root(home));
  if (flatpak && is_within(canonical, *flatpak)) return SteamInstall::Flatpak;
  const auto snap = platform::canonical_path(home + "/snap/steam");
  if (snap && is_within(canonical, *snap)) return SteamInstall::Snap;
  return SteamInstall::Native;
}

// Lets the unique_ptr in library_apps close the directory stream on every way out, early errors
// included.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::vector<std::string> steam_dir_candidates() {
  std::vector<std::string> out;
  const auto home_path = platform::home_dir();
  const std::string home = home_path ? home_path->string() : std::string();
  if (!home.empty()) {
    out.push_back(home + "/.steam/steam");
    out.push_back(home + "/.steam/root");
    out.push_back(home + "/.steam/debian-installation");
  }
  // With no home folder known, this is the only candidate that can remain, and the list may be
  // empty.
  if (auto data = platform::system_paths().data_home()) out.push_back(join(data->string(), "Steam"));
  if (!home.empty()) {
    out.push_back(flatpak_root(home) + "/.local/share/Steam");
    out.push_back(flatpak_root(home) + "/data/Steam");
    out.push_back(home + "/snap/steam/common/.local/share/Steam");
  }
  return out;
}

std::optional<SteamDir> locate_steam_dir() {
  const auto candidates = steam_dir_candidates();
  std::optional<std::string> chosen;
  for (const auto& dir : candidates) {
    // The whole list is searched for a library file before any bare folder is accepted, so a later
    // candidate with a library list wins over an earlier one without it.
    if (is_regular_file(join(dir, "steamapps/libraryfolders.vdf"))) {
      chosen = dir;
      break;
    }
  }
  // A fresh install has its folder before its library list.
  if (!chosen) {
    for (const auto& dir : candidates) {
      if (is_directory(dir)) {
        chosen = dir;
        break;
      }
    }
  }
  if (!chosen) return std::nullopt;
  // ~/.steam/steam and ~/.steam/root are links to the real folder: work in the real one.
  const auto canonical = platform::canonical_path(*chosen);
  // A folder that no longer resolves ends the search; the remaining candidates are not tried
  // again.
  if (!canonical || !is_directory(*canonical)) return std::nullopt;
  const auto home = platform::home_dir();
  return SteamDir{*canonical, install_of(*canonical, home ? home->string() : std::string())};
}

std::expected<std::vector<std::string>, std::string> steam_library_paths(
    const std::string& steam_dir) {
  auto parsed = read_vdf_file(join(steam_dir, "steamapps/libraryfolders.vdf"));
  if (!parsed) return std::unexpected(parsed.error());
  const VdfObject* root = parsed->value.object();
  if (!root) return std::unexpected(std::string("the library list is not an object"));
  std::vector<std::string> paths;
  for (const auto& [key, values] : root->entries) {
    // Libraries sit under numeric keys such as "0" and "1"; other keys at this level are skipped.
    if (!parse_u32(key)) continue;
    // A repeated key counts by its first value. An entry that is not an object, or has no text
    // path, fails the whole list instead of dropping one library.
    const VdfObject* entry = values.front().object();
    const VdfValue* path = entry ? entry->first("path") : nullptr;
    if (!path || !path->text())
      return std::unexpected("library " + key + " has no path");
    paths.push_back(*path->text());
  }
  return paths;
}

std::expected<SteamLibrary, std::string> library_apps(const std::string& library) {
  const std::string folder = join(library, "steamapps");
  if (folder.find('\0') != std::string::npos) return std::unexpected(std::string("bad path"));
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return std::unexpected("cannot list " + folder);
  SteamLibrary out{library, {}};
  constexpr std::string_view kPrefix = "appmanifest_", kSuffix = ".acf";
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // only a cleared errno tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(std::string("listing failed: ") + folder);
      break;
    }
    const std::string_view name = entry->d_name;
    if (!storage::is_valid_utf8(name) || !name.starts_with(kPrefix) || !name.ends_with(kSuffix) ||
        name.size() < kPrefix.size() + kSuffix.size())
      continue;
    // The size check above keeps this subtraction from wrapping. The prefix takes 12 characters
    // and the suffix 4, so "appmanifest_440.acf" with its 19 leaves the 3 characters "440".
    const auto id =
        parse_u32(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
    if (id) out.app_ids.push_back(*id);
  }
  return out;
}

std::expected<AppManifest, std::string> library_app_by_id(const SteamLibrary& library,
                                                          std::uint32_t app_id) {
  auto parsed = read_vdf_file(
      join(library.path, "steamapps/appmanifest_" + std::to_string(app_id) + ".acf"));
  if (!parsed) return std::unexpected(parsed.error());
  return manifest_from_vdf(parsed->value);
}

std::string app_install_dir(const std::string& library, const AppManifest& manifest) {
  return join(join(library, "steamapps/common"), manifest.install_dir);
}

bool is_single_folder_name(const std::string& install_dir) {
  if (install_dir.empty() || install_dir.front() == '/') return false;
  if (install_dir.find('\0') != std::string::npos) return false;
  // Split at "/"; empty parts (doubled or trailing separators) and "." after the first part add
  // no component.
  std::vector<std::string_view> parts;
  std::string_view rest = install_dir;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // A leading "." is kept as a part, so "./Game" has two parts and is refused, while "Game/" and
    // "Game/." have one and pass.
    if (part.empty() || (part == "." && !parts.empty())) continue;
    parts.push_back(part);
  }
  return parts.size() == 1 && parts[0] != "." && parts[0] != "..";
}

std::expected<InstalledApps, std::string> installed_apps(const std::string& steam_dir) {
  auto libraries = steam_library_paths(steam_dir);
  // The detailed reason is dropped here in favour of the fixed message.
  if (!libraries) return std::unexpected(std::string(kLibraryFoldersUnreadable));
  InstalledApps apps;
  for (const auto& path : *libraries) {
    auto library = library_apps(path);
    if (!library) continue;  // an unplugged drive, a removed folder
    for (const std::uint32_t id : library->app_ids) {
      auto manifest = library_app_by_id(*library, id);
      if (!manifest) continue;
      if (!is_single_folder_name(manifest->install_dir)) continue;
      // Only this one bit is tested, whatever other bits are set; a manifest without StateFlags
      // counts as not installed.
      if (!manifest->state_flags || (*manifest->state_flags & kStateFullyInstalled) == 0) continue;
      if (!is_directory(app_install_dir(path, *manifest))) continue;
      // The key is the id inside the manifest, not the one in its file name. When two libraries
      // hold the same id, the later one's name replaces the earlier.
      apps.insert_or_assign(manifest->app_id, manifest->name);
    }
  }
  return apps;
}

}  // namespace oxle::steam
