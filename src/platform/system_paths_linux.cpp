#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/system_paths.h"

namespace oxle::platform {
namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  // HOME unset: the password database still knows the user's home.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return found->pw_dir;
  return std::nullopt;
}

// An XDG base variable: only absolute values count, as the base-directory rules say.
std::expected<std::filesystem::path, std::string> xdg_base(const char* variable,
                                                           const char* fallback) {
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
  if (auto home = home_dir()) return *home / fallback;
  return std::unexpected(std::string("The home folder of the current user cannot be found"));
}

// One value of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop", with "$HOME/" or an absolute path.
std::optional<std::filesystem::path> user_dir(const std::filesystem::path& file,
                                              std::string_view name,
                                              const std::filesystem::path& home) {
  std::ifstream in(file);
  std::string line;
  std::optional<std::filesystem::path> result;
  while (std::getline(in, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(name)) continue;
    rest.remove_prefix(name.size());
    if (!rest.starts_with("=\"")) continue;
    rest.remove_prefix(2);
    const auto close = rest.find('"');
    if (close == std::string_view::npos) continue;
    std::string value;
    for (std::size_t i = 0; i < close; ++i) {
      if (rest[i] == '\\' && i + 1 < close) ++i;
      value += rest[i];
    }
    if (value.starts_with("$HOME")) {
      std::string_view tail = std::string_view(value).substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
      result = tail.empty() ? home : home / tail;
    } else if (value.starts_with('/')) {
      result = std::filesystem::path(value);
    }
  }
  return result;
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
    if (auto config = config_home()) {
      if (auto dir = user_dir(*config / "user-dirs.dirs", "XDG_DESKTOP_DIR", *home)) return dir;
    }
    return *home / "Desktop";
  }
  std::optional<std::filesystem::path> executable_path() override {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
  }
};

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
