/*
 * Finds the user's folders from environment variables, the password database and user-dirs.dirs,
 * and the running program from /proc/self/exe. The XDG bases fall back to the home folder, and
 * $HOME entries in user-dirs.dirs are expanded with it. Answers are worked out afresh at each
 * call, so a changed variable or file shows in the next one. Callers go through system_paths,
 * which prefers an override pointer when one is set and otherwise hands out one shared object.
 */
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_paths.h"

namespace oxle::platform {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  // HOME unset: the password database still knows the user's home.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, so found is tested too. pw_dir points
  // into buffer, and the returned path copies the text before buffer is destroyed.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return found->pw_dir;
  return std::nullopt;
}

namespace {

// An XDG base variable: only absolute values count, as the base-directory rules say.
std::expected<std::filesystem::path, std::string> xdg_base(const char* variable,
                                                           const char* fallback) {
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
  if (auto home = home_dir()) return *home / fallback;
  return std::unexpected(std::string("The home folder of the current user cannot be found"));
}

// The first character is kept, so "/" stays "/" instead of becoming empty.
void drop_trailing_slashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// The value of `key` in user-dirs.dirs, with trailing slashes dropped; nothing when no line
// names it. The file is shell syntax; only KEY="$HOME/..." and KEY="/..." lines count, and the
// last one wins.
std::optional<std::string> read_user_dir(const std::filesystem::path& file, std::string_view key,
                                         const std::filesystem::path& home_path) {
  std::string home = home_path.string();
  drop_trailing_slashes(home);
  std::ifstream in(file);
  std::string line;
  std::optional<std::string> result;
  auto skip_blanks = [](std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  while (std::getline(in, line)) {
    std::string_view rest(line);
    skip_blanks(rest);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    skip_blanks(rest);
    // Requiring "=" here also turns away longer names that merely begin with the key, such as
    // XDG_MUSIC_DIR2 when XDG_MUSIC_DIR is wanted.
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    skip_blanks(rest);
    if (!rest.starts_with('"')) continue;
    rest.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"') {
        closed = true;
        break;
      }
      // A backslash takes the next character literally, so an escaped quote joins the value
      // instead of ending it.
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value += rest[i];
    }
    if (!closed) continue;
    if (value.starts_with("$HOME")) {
      std::string_view tail = std::string_view(value).substr(5);
      // "$HOME/Music/" leaves the tail "/Music/", which with home "/home/u" ends as
      // "/home/u/Music" after trimming. "$HOMEwork" leaves "work" and is skipped, since it names
      // another variable.
      if (!tail.empty() && tail.front() != '/') continue;
      value = home + std::string(tail);
    } else if (!value.starts_with('/')) {
      continue;
    }
    drop_trailing_slashes(value);
    result = value;
  }
  return result;
}

// The folders of the XDG user-directories defaults, used when user-dirs.dirs names none.
std::optional<std::string_view> default_user_dir(std::string_view key) {
  if (key == "XDG_MUSIC_DIR") return "Music";
  if (key == "XDG_VIDEOS_DIR") return "Videos";
  if (key == "XDG_DOCUMENTS_DIR") return "Documents";
  return std::nullopt;
}

class LinuxSystemPaths : public SystemPaths {
 public:
  std::expected<std::filesystem::path, std::string> config_home() override {
    return xdg_base("XDG_CONFIG_HOME", ".config");
  }
  std::expected<std::filesystem::path, std::string> data_home() override {
    return xdg_base("XDG_DATA_HOME", ".local/share");
  }
  std::optional<std::filesystem::path> desktop_dir() override {
    auto home = home_dir();
    if (!home) return std::nullopt;
    if (auto dir = user_dir("XDG_DESKTOP_DIR")) return dir;
    // user_dir has no default for the desktop key, so it is supplied here, without a check that
    // the folder exists.
    return *home / "Desktop";
  }
  std::optional<std::filesystem::path> user_dir(std::string_view key) override {
    auto home = home_dir();
    auto config = config_home();
    if (!home || !config) return std::nullopt;
    // Trimmed like the value from read_user_dir, so that a HOME of "/home/u/" still matches an
    // entry of "$HOME/" in the comparison below.
    std::string home_text = home->string();
    drop_trailing_slashes(home_text);
    if (auto named = read_user_dir(*config / "user-dirs.dirs", key, *home)) {
      // Naming the home folder itself switches the folder off.
      if (*named == home_text) return std::nullopt;
      return std::filesystem::path(*named);
    }
    if (auto name = default_user_dir(key)) {
      std::filesystem::path fallback = std::filesystem::path(home_text) / *name;
      std::error_code ec;
      if (std::filesystem::is_directory(fallback, ec)) return fallback;
    }
    return std::nullopt;
  }
  std::optional<std::filesystem::path> executable_path() override {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
  }
};

// Not owned: whoever sets it must keep the object alive until it is replaced and nobody still uses
// a reference from system_paths.
std::atomic<SystemPaths*> g_override{nullptr};

}  // namespace

SystemPaths& linux_system_paths() {
  static LinuxSystemPaths paths;
  return paths;
}

SystemPaths& system_paths() {
  if (SystemPaths* p = g_override.load()) return *p;
  return linux_system_paths();
}

void set_system_paths(SystemPaths* paths) { g_override.store(paths); }

}  // namespace oxle::platform
