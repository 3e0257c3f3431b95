// Where the system keeps the current user's folders and where the running program lies.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::platform {

class SystemPaths {
 public:
  virtual ~SystemPaths() = default;
  // The per-user configuration base ($XDG_CONFIG_HOME, else ~/.config).
  virtual std::expected<std::filesystem::path, std::string> config_home() = 0;
  // The per-user data base ($XDG_DATA_HOME, else ~/.local/share).
  virtual std::expected<std::filesystem::path, std::string> data_home() = 0;
  // The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop).
  virtual std::optional<std::filesystem::path> desktop_dir() = 0;
  // A folder named in $XDG_CONFIG_HOME/user-dirs.dirs ("XDG_MUSIC_DIR"), $HOME expanded and
  // trailing slashes dropped; nothing when the file names the home folder itself, which is how
  // the XDG rules switch a folder off. When the file names no folder for the Music, Videos or
  // Documents key, the default folder of that name in the home folder, if it exists.
  virtual std::optional<std::filesystem::path> user_dir(std::string_view key) = 0;
  // The running executable, when the system can tell.
  virtual std::optional<std::filesystem::path> executable_path() = 0;
};

// The current user's home folder: $HOME when it is absolute, else the password database's.
std::optional<std::filesystem::path> home_dir();

// The Linux answers: the XDG variables and /proc/self/exe.
SystemPaths& linux_system_paths();

// The paths in use: the Linux ones unless a test has put its own in place.
SystemPaths& system_paths();
// Puts `paths` in place of the Linux ones (nullptr restores them). For tests.
void set_system_paths(SystemPaths* paths);

}  // namespace oxle::platform
