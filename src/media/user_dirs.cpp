#include "media/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace oxle::media {
namespace {

std::optional<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return std::string(found->pw_dir);
  return std::nullopt;
}

void drop_trailing_slashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

}  // namespace

std::optional<std::string> xdg_user_dir(std::string_view key) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  drop_trailing_slashes(*home);
  std::string config;
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/') {
    config = v;
  } else {
    config = *home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  std::optional<std::string> result;
  // The file is shell syntax; only KEY="$HOME/..." and KEY="/..." lines count, the last one wins.
  while (std::getline(in, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with('"')) continue;
    rest.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"') {
        closed = true;
        break;
      }
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value += rest[i];
    }
    if (!closed) continue;
    if (value.starts_with("$HOME")) {
      std::string_view tail = std::string_view(value).substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      value = *home + std::string(tail);
    } else if (!value.starts_with('/')) {
      continue;
    }
    drop_trailing_slashes(value);
    result = value;
  }
  if (!result || *result == *home) return std::nullopt;
  return result;
}

}  // namespace oxle::media
