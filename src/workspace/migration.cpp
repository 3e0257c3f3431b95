#include "workspace/migration.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "platform/system_paths.h"
#include "storage/stores.h"
#include "storage/text.h"

namespace oxle::workspace {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;
using Result = std::expected<void, std::string>;
using Extensions = std::initializer_list<std::string_view>;

std::unexpected<std::string> os_error() {
  return std::unexpected(platform::last_system_error_text());
}

// The kind of what lies at `p`, links not followed: a link is neither a file nor a folder here,
// so the migration never copies through one.
fs::file_type kind(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type();
}

bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool four_digits(const std::string& name) {
  return name.size() == 4 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<fs::path> candidates() {
  std::vector<fs::path> result;
  const auto desktop = platform::system_paths().desktop_dir();
  if (!desktop) return result;
  result.push_back(*desktop / "oxle");
  std::vector<std::string> years;
  std::error_code ec;
  for (fs::directory_iterator it(*desktop, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (four_digits(name) && kind(it->path()) == fs::file_type::directory) years.push_back(name);
  }
  std::sort(years.begin(), years.end(), std::greater<>());
  for (const auto& y : years) result.push_back(*desktop / y / "oxle");
  return result;
}

// Copies one file unless the destination exists; the data folder always wins.
Result copy_one(const fs::path& from, const fs::path& to) {
  if (present(to) || kind(from) != fs::file_type::regular) return {};
  if (!to.has_parent_path())
    return std::unexpected(fmt::format("Oxle migration destination has no parent: {}",
                                       storage::lossy_utf8(to.string())));
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return os_error();
  // O_EXCL: a file that appeared meanwhile (another call migrating) is left as it is.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out) {
    if (errno == EEXIST) return {};
    return os_error();
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error();
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return os_error();
      done += w;
    }
  }
  if (::close(out.release()) != 0) return os_error();
  return {};
}

bool has_extension(const fs::path& file, Extensions allowed) {
  std::string ext = file.extension().string();
  if (ext.size() < 2 || !storage::is_valid_utf8(ext)) return false;
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(allowed.begin(), allowed.end(), ext) != allowed.end();
}

Result copy_tree(const fs::path& from, const fs::path& to, Extensions allowed) {
  if (kind(from) != fs::file_type::directory) return {};
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(platform::system_error_text(ec.value()));
    const auto name = it->path().filename();
    const auto type = kind(it->path());
    if (type == fs::file_type::directory) {
      if (auto r = copy_tree(it->path(), to / name, allowed); !r) return r;
    } else if (type == fs::file_type::regular && has_extension(it->path(), allowed)) {
      if (auto r = copy_one(it->path(), to / name); !r) return r;
    }
  }
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  return {};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The same icon below the data folder's `icons`: the components after the first "icons".
std::optional<fs::path> migrated_icon(const std::string& legacy, const fs::path& data_root) {
  const fs::path path(legacy);
  auto it = std::find_if(path.begin(), path.end(), [](const fs::path& c) {
    return equals_ignoring_ascii_case(c.string(), "icons");
  });
  if (it == path.end()) return std::nullopt;
  fs::path result = data_root / "icons";
  bool any = false;
  for (++it; it != path.end(); ++it) {
    // Only plain names: a ".." would lead the override out of the icon library.
    if (it->empty() || *it == "." || *it == "..") return std::nullopt;
    result /= *it;
    any = true;
  }
  if (!any) return std::nullopt;
  return result;
}

bool names_existing_file(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  std::error_code ec;
  return fs::exists(fs::path(v.get<std::string>()), ec);
}

Result merge_settings(const fs::path& legacy_folder, const fs::path& data_root) {
  nlohmann::json legacy;
  try {
    UniqueFd fd(::open((legacy_folder / "core" / "settings.json").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    if (!storage::is_valid_utf8(text)) return {};
    legacy = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  if (!legacy.is_object()) return {};

  auto current_text = storage::load_app_config("settings.json");
  if (!current_text) return std::unexpected(current_text.error());
  nlohmann::json current = nlohmann::json::parse(*current_text, nullptr, false);
  if (current.is_discarded()) current = nlohmann::json::object();
  if (!current.is_object()) return {};

  bool changed = false;
  auto theme = current.find("theme");
  const bool replace_theme = theme == current.end() || !theme->is_string() || *theme == "system";
  if (replace_theme && legacy.contains("theme") && legacy["theme"].is_string()) {
    current["theme"] = legacy["theme"];
    changed = true;
  }

  if (auto overrides = legacy.find("libraryIconOverrides");
      overrides != legacy.end() && overrides->is_object()) {
    if (!current.contains("libraryIconOverrides")) {
      current["libraryIconOverrides"] = nlohmann::json::object();
      changed = true;
    }
    auto& target = current["libraryIconOverrides"];
    if (target.is_object()) {
      for (const auto& [key, value] : overrides->items()) {
        if (!value.is_string()) continue;
        const auto icon = migrated_icon(value.get<std::string>(), data_root);
        std::error_code ec;
        if (!icon || !fs::exists(*icon, ec)) continue;
        if (auto existing = target.find(key);
            existing != target.end() && names_existing_file(*existing))
          continue;
        target[key] = storage::lossy_utf8(icon->string());
        changed = true;
      }
    }
  }
  if (!changed) return {};
  // nlohmann's objects keep their keys sorted: compact JSON in ascending key order.
  return storage::save_app_config("settings.json", current.dump());
}

Result write_marker(const fs::path& config_dir, const fs::path& source) {
  nlohmann::json marker = {{"source", storage::lossy_utf8(source.string())}, {"version", 1}};
  const std::string text = marker.dump();
  UniqueFd fd(::open((config_dir / kMigrationMarker).c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return os_error();
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return os_error();
  if (::close(fd.release()) != 0) return os_error();
  return {};
}

}  // namespace

Result migrate_legacy_desktop(const fs::path& config_dir, const fs::path& data_root) {
  std::optional<fs::path> legacy;
  for (const auto& candidate : candidates()) {
    if (kind(candidate / "core" / "settings.json") == fs::file_type::regular) {
      legacy = candidate;
      break;
    }
  }
  if (!legacy) return {};
  for (std::string_view name : {"links", "projects", "teams", "time", "todos"}) {
    const std::string file = std::string(name) + ".json";
    if (auto r = copy_one(*legacy / name / file, data_root / name / file); !r) return r;
  }
  if (auto r = copy_tree(*legacy / "notes", data_root / "notes", {"md", "txt"}); !r) return r;
  if (auto r = copy_tree(*legacy / "icons", data_root / "icons",
                         {"png", "jpg", "jpeg", "webp", "svg", "ico"});
      !r)
    return r;
  if (auto r = merge_settings(*legacy, data_root); !r) return r;
  return write_marker(config_dir, *legacy);
}

}  // namespace oxle::workspace
