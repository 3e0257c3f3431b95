/*
 * Finds the first legacy folder on the Desktop, copies its documents, notes and icons into the
 * data folder, merges its settings and finally writes a marker. Files go one at a time through
 * copy_one, which treats an existing destination as done, so a run after a failure carries on
 * where the last one stopped. The first error ends the run and leaves the finished copies in
 * place. The icons must be copied before the settings are merged, since merge_settings accepts
 * only overrides whose file exists.
 */
#include "workspace/migration.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/json.h"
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

// Reads errno, so it must be called before anything else that can change it.
std::unexpected<std::string> os_error() {
  return std::unexpected(platform::last_system_error_text());
}

// The kind of what lies at `p`, links not followed: a link is neither a file nor a folder here,
// so the migration never copies through one.
fs::file_type kind(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type();
}

// Looks at the entry itself, so even a dangling link occupies the destination and is left alone.
bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool four_digits(const std::string& name) {
  return name.size() == 4 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The possible legacy folders in order of preference: the one directly on the Desktop, then those
// in year folders, newest first, as in oxle, 2024/oxle, 2023/oxle. Whether they exist is left to
// the caller.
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
  // With four digits in each name, descending text order is descending numeric order.
  std::sort(years.begin(), years.end(), std::greater<>());
  for (const auto& y : years) result.push_back(*desktop / y / "oxle");
  return result;
}

#ifdef OXLE_TEST_HOOKS
std::atomic<std::size_t> g_fail_after{SIZE_MAX};
std::function<void(const fs::path&)> g_before_move;
std::mutex g_hook_mutex;
#endif

// Writes all of `bytes`, as far as the test hook lets it.
Result write_all(int fd, const char* bytes, std::size_t size, std::size_t& written) {
  for (std::size_t done = 0; done < size;) {
#ifdef OXLE_TEST_HOOKS
    if (written >= g_fail_after.load()) {
      errno = EIO;
      return os_error();
    }
#endif
    const ssize_t w = ::write(fd, bytes + done, size - done);
    // A signal arrived before anything was written; the same bytes are tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return os_error();
    done += static_cast<std::size_t>(w);
    written += static_cast<std::size_t>(w);
  }
  return {};
}

// A new file beside `to` that no other call uses: hidden, a random part, ending in .tmp, and
// unlike the atomic save's siblings (NAME.tmp, NAME.bak.tmp); short whatever the length of the
// destination's name. Its path goes to `path`.
UniqueFd create_own_temporary(const fs::path& to, std::string& path) {
  // Another attempt is made only when the name is taken; any other failure returns an empty
  // descriptor with errno set for the caller. The name has 16 + 12 + 4 = 32 characters, 12 of them
  // the hex digits of six random bytes.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    std::string name = ".oxle-migration-";
    for (unsigned char b : random) name += fmt::format("{:02x}", b);
    // In the destination's own folder, because a rename cannot cross file systems.
    path = (to.parent_path() / (name + ".tmp")).string();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

// Moves `temp` to `to` unless `to` exists. False (and no error) when it does.
std::expected<bool, std::string> move_without_replacing(const fs::path& temp, const fs::path& to) {
  // The kernel checks and moves in one step here, so a file that appeared since copy_one's first
  // look is kept.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL) return os_error();
  // A file system without the flag: the check and the move are two steps there.
  if (present(to)) return false;
  if (::rename(temp.c_str(), to.c_str()) != 0) return os_error();
  return true;
}

// Copies one file unless the destination exists; the data folder always wins. The bytes go to a
// temporary of this call's own (two migrations may run at once and take no lock), are flushed,
// and only then take the destination's name, never replacing a file that appeared meanwhile; so
// a copy that fails or is cut off leaves no truncated document for the next run to skip.
Result copy_one(const fs::path& from, const fs::path& to) {
  // Both cases are successes: a document the data folder already has, and one the legacy folder
  // lacks or holds as a link or folder.
  if (present(to) || kind(from) != fs::file_type::regular) return {};
  if (!to.has_parent_path())
    return std::unexpected(fmt::format("Oxle migration destination has no parent: {}",
                                       storage::lossy_utf8(to.string())));
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  // The source may have become a link since its kind was checked; O_NOFOLLOW makes the open fail
  // then.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return os_error();

  std::string temp;
  UniqueFd out = create_own_temporary(to, temp);
  if (!out) return os_error();
  // Every failure between creating the temporary and moving it must pass through here, or the file
  // stays behind. The argument is built before the call, so the error text is taken before close
  // and unlink can change errno.
  auto discard = [&](Result failure) {
    out = UniqueFd();
    ::unlink(temp.c_str());
    return failure;
  };
  char buffer[65536];
  std::size_t written = 0;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(os_error());
    if (n == 0) break;
    if (auto r = write_all(out.get(), buffer, static_cast<std::size_t>(n), written); !r)
      return discard(r);
  }
  if (::fsync(out.get()) != 0) return discard(os_error());
  // release() gives up ownership, so the descriptor is not closed a second time. Closing by hand
  // is what lets a late write error be seen.
  if (::close(out.release()) != 0) return discard(os_error());
#ifdef OXLE_TEST_HOOKS
  {
    // The hook runs with the mutex held and so must not call before_copy_moves or start another
    // copy itself.
    std::lock_guard lock(g_hook_mutex);
    if (g_before_move) g_before_move(to);
  }
#endif
  auto moved = move_without_replacing(fs::path(temp), to);
  if (!moved) return discard(std::unexpected(moved.error()));
  // An empty Result means success: the temporary goes, the other file stays.
  if (!*moved) return discard({});  // another call copied it first
  // Flushing the folder makes the new name itself survive a crash. If this fails the error is
  // reported, but the copied file stays in place.
  UniqueFd folder(::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || ::fsync(folder.get()) != 0) return os_error();
  return {};
}

// `allowed` holds lower-case extensions without the dot: "Photo.PNG" is compared as "png". A name
// such as ".png" has no extension by the library's rules, and "a." has only the dot; both are
// refused.
bool has_extension(const fs::path& file, Extensions allowed) {
  std::string ext = file.extension().string();
  if (ext.size() < 2 || !storage::is_valid_utf8(ext)) return false;
  ext.erase(0, 1);
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(allowed.begin(), allowed.end(), ext) != allowed.end();
}

// Copies the allowed files of a folder and its subfolders; a missing source folder is a success.
// Links are neither followed nor copied, so a link cycle cannot trap the recursion. Destination
// folders are made by copy_one, so a subfolder without an allowed file does not appear there.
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
  // An increment that fails turns the iterator into the end and leaves the loop; without this test
  // a half-read folder would pass as complete.
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  return {};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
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

// Decides whether a current override is kept: one that is not text, or whose file is gone, may be
// replaced.
bool names_existing_file(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  std::error_code ec;
  return fs::exists(fs::path(v.get<std::string>()), ec);
}

// Takes over the legacy theme and icon overrides only where the current settings have no usable
// choice. Legacy settings that cannot be opened or parsed are skipped as a success, while failing
// to load the current ones is an error.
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
    legacy = parse_json(text);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  if (!legacy.is_object()) return {};

  auto current_text = storage::load_app_config("settings.json");
  if (!current_text) return std::unexpected(current_text.error());
  nlohmann::json current = parse_json_or_discarded(*current_text);
  if (current.is_discarded()) current = nlohmann::json::object();
  if (!current.is_object()) return {};

  bool changed = false;
  auto theme = current.find("theme");
  // "system" counts as no choice: a legacy "light" replaces it, but not a current "dark".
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
    // A reference into `current`, so the entries set below are saved with it. A value that is no
    // object is left as it is.
    auto& target = current["libraryIconOverrides"];
    if (target.is_object()) {
      for (const auto& [key, value] : overrides->items()) {
        if (!value.is_string()) continue;
        const auto icon = migrated_icon(value.get<std::string>(), data_root);
        std::error_code ec;
        // The override must point at a file in the data folder, whether copied just now or there
        // before.
        if (!icon || !fs::exists(*icon, ec)) continue;
        if (auto existing = target.find(key);
            existing != target.end() && names_existing_file(*existing))
          continue;
        // dump() throws on text that is not valid UTF-8, and a path may hold any bytes.
        target[key] = storage::lossy_utf8(icon->string());
        changed = true;
      }
    }
  }
  if (!changed) return {};
  // nlohmann's objects keep their keys sorted: compact JSON in ascending key order.
  return storage::save_app_config("settings.json", current.dump());
}

// Records the folder the import came from. O_TRUNC lets a later run replace an earlier marker.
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

#ifdef OXLE_TEST_HOOKS
namespace testing {
void fail_copies_after(std::optional<std::size_t> bytes) {
  // Without a value the limit is SIZE_MAX, which no copy reaches in practice.
  g_fail_after.store(bytes.value_or(SIZE_MAX));
}
void before_copy_moves(std::function<void(const fs::path&)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_before_move = std::move(hook);
}
}  // namespace testing
#endif

Result migrate_legacy_desktop(const fs::path& config_dir, const fs::path& data_root) {
  std::optional<fs::path> legacy;
  for (const auto& candidate : candidates()) {
    // The settings file is what identifies a legacy folder: an oxle folder without it is passed
    // over, and after the first match the others are not looked at.
    if (kind(candidate / "core" / "settings.json") == fs::file_type::regular) {
      legacy = candidate;
      break;
    }
  }
  if (!legacy) return {};
  for (std::string_view name : {"links", "projects", "teams", "time", "todos"}) {
    // Each document lies in a folder of its own name, such as links/links.json, in both layouts.
    const std::string file = std::string(name) + ".json";
    if (auto r = copy_one(*legacy / name / file, data_root / name / file); !r) return r;
  }
  if (auto r = copy_tree(*legacy / "notes", data_root / "notes", {"md", "txt"}); !r) return r;
  if (auto r = copy_tree(*legacy / "icons", data_root / "icons",
                         {"png", "jpg", "jpeg", "webp", "svg", "ico"});
      !r)
    return r;
  if (auto r = merge_settings(*legacy, data_root); !r) return r;
  // Comes last, so that a run that failed on the way writes no marker.
  return write_marker(config_dir, *legacy);
}

}  // namespace oxle::workspace
