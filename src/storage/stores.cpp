/*
 * Loads, saves and deletes a fixed set of configuration stores, each a file in the configuration
 * folder. A key must match a table entry before it becomes a path, and that entry also decides
 * whether the text is checked as JSON. Loading may first import an older copy from beside the
 * executable, then reads the current file or its backup. Saving goes through the atomic save,
 * which keeps that backup.
 */
#include "storage/stores.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "platform/system_paths.h"
#include "storage/atomic_save.h"
#include "storage/config_dir.h"
#include "storage/text.h"

namespace oxle::storage {
namespace {

struct Store {
  std::string_view key;
  // When false, a read asks only for valid UTF-8 that is not blank.
  bool json;
};

constexpr std::array<Store, 7> kStores{{
    {"settings.json", true},
    {"media_config.json", true},
    {"jellyfin_config.json", true},
    {"worktools_config.json", true},
    {"jellyfin_secrets.json", false},
    {"worktools_secrets.json", false},
    {"teams_secrets.json", false},
}};

// The pointer refers to the static table, so it stays valid for the whole run; null means an
// unknown key.
const Store* find_store(std::string_view key) {
  for (const auto& s : kStores)
    if (s.key == key) return &s;
  return nullptr;
}

// A symbolic link counts as present even when its target is gone, so an import does not replace it
// and a deletion removes the link itself.
bool exists_nofollow(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::expected<void, std::string> remove_if_present(const std::filesystem::path& p) {
  if (!exists_nofollow(p)) return {};
  // ENOENT here means the file vanished after the check above, which is the wanted outcome.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(platform::last_system_error_text());
  return {};
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& p) {
  platform::UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(platform::last_system_error_text());
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(platform::last_system_error_text());
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Checked once on the whole text, because a multi-byte character may be split between two reads
  // of the buffer.
  if (!is_valid_utf8(text)) return std::unexpected(platform::system_error_text(EILSEQ));
  return text;
}

std::expected<void, std::string> save_store_text(const std::filesystem::path& path,
                                                 std::string_view key, std::string_view text) {
  const bool json = store_checked_as_json(key);
  if (json) {
    // save_json_atomic would refuse bad JSON too, but checking here first gives a message with the
    // path and the parse error.
    if (auto error = json_error(text))
      return std::unexpected(fmt::format("Refusing to save invalid JSON to {}: {}",
                                         lossy_utf8(path.string()), *error));
  }
  return save_json_atomic(path, text, json);
}

// Brings a store from beside the executable once. A store that still has a current file or a
// readable backup is never overwritten by the older copy.
std::expected<void, std::string> import_legacy(const std::filesystem::path& path,
                                               std::string_view key) {
  if (exists_nofollow(path)) return {};
  const bool json = store_checked_as_json(key);
  // No current file exists at this point, so a successful read can only come from the backup. A
  // failed read or an empty result lets the import go on.
  if (auto backup = read_json_with_backup(path, json); backup && *backup) return {};
  const auto legacy = legacy_store_path(key);
  if (!legacy || *legacy == path) return {};
  struct stat st {};
  if (::stat(legacy->c_str(), &st) != 0) return {};
  auto text = read_text_file(*legacy);
  if (!text) return std::unexpected(text.error());
  // A blank older copy is treated as no copy, not as an error.
  if (is_blank(*text)) return {};
  if (json) {
    if (auto error = json_error(*text))
      return std::unexpected(
          fmt::format("Invalid JSON in {}: {}", lossy_utf8(legacy->string()), *error));
  }
  // The older copy stays where it is; the file saved here makes the next load return at the first
  // check.
  return save_store_text(path, key, *text);
}

}  // namespace

std::expected<std::string, std::string> store_file_name(std::string_view key) {
  if (const Store* s = find_store(key)) return std::string(s->key);
  return std::unexpected(fmt::format("Unknown Oxle configuration store: {}", key));
}

// An unknown key also gives false, so callers resolve the key through store_path first to get the
// error.
bool store_checked_as_json(std::string_view key) {
  const Store* s = find_store(key);
  return s && s->json;
}

std::optional<std::filesystem::path> legacy_store_path(std::string_view key) {
  const Store* s = find_store(key);
  if (!s) return std::nullopt;
  const auto executable = platform::system_paths().executable_path();
  if (!executable) return std::nullopt;
  return executable->parent_path() / s->key;
}

std::expected<std::filesystem::path, std::string> app_config_dir() {
  auto dir = resolve_config_dir();
  if (!dir) return dir;
  std::error_code ec;
  // An existing folder is not an error, so this can run on every path lookup.
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  return dir;
}

std::expected<std::filesystem::path, std::string> store_path(std::string_view key) {
  auto name = store_file_name(key);
  if (!name) return std::unexpected(name.error());
  auto dir = app_config_dir();
  if (!dir) return dir;
  return *dir / *name;
}

std::expected<std::string, std::string> load_app_config(std::string_view key) {
  auto path = store_path(key);
  if (!path) return std::unexpected(path.error());
  // Must come before the read, which would otherwise report a missing store; a failed import ends
  // the load instead of passing as an empty configuration.
  if (auto imported = import_legacy(*path, key); !imported)
    return std::unexpected(imported.error());
  auto read = read_json_with_backup(*path, store_checked_as_json(key));
  if (!read) return std::unexpected(read.error());
  // Neither a current file nor a backup exists, so the caller gets an empty JSON object, for
  // stores not checked as JSON as well.
  if (!*read) return std::string("{}");
  return std::move((*read)->text);
}

std::expected<void, std::string> save_app_config(std::string_view key, std::string_view content) {
  auto path = store_path(key);
  if (!path) return std::unexpected(path.error());
  // Needed for the stores not checked as JSON, whose new text save_json_atomic accepts untested.
  if (is_blank(content))
    return std::unexpected(
        std::string("Refusing to save empty configuration. Use explicit deletion."));
  return save_store_text(*path, key, content);
}

std::expected<void, std::string> delete_app_config(std::string_view key) {
  auto path = store_path(key);
  if (!path) return std::unexpected(path.error());
  if (auto r = remove_if_present(*path); !r) return r;
  // A backup left behind would bring the deleted store back, since the next load falls back to it.
  for (std::string_view suffix : {".bak", ".tmp"})
    if (auto r = remove_if_present(sibling_path(*path, suffix)); !r) return r;
  // So that the next load does not import the old copy again.
  if (const auto legacy = legacy_store_path(key); legacy && *legacy != *path)
    if (auto r = remove_if_present(*legacy); !r) return r;
  return {};
}

}  // namespace oxle::storage
