/*
 * Turns a sub-folder and file name into a checked path under the data folder and reads or writes
 * the JSON document there. Reads and writes first turn away the vault folder, then go through
 * `workspace_path`, which calls `workspace_root` each time, so the folder and the legacy migration
 * are dealt with before a document is touched. Both directions apply the shape check for that
 * file, and storage helpers do the file access. Failures come back as texts in `std::expected`.
 */
#include "workspace/workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/system_error.h"
#include "storage/atomic_save.h"
#include "storage/config_dir.h"
#include "storage/text.h"
#include "workspace/migration.h"
#include "workspace/shapes.h"

namespace oxle::workspace {
namespace {

constexpr std::array<std::string_view, 8> kSubFolders{"dashboard", "oxle-ai", "links", "projects",
                                                      "teams",     "time",    "todos", "vault"};

std::unexpected<std::string> os_error(const std::error_code& ec) {
  return std::unexpected(platform::system_error_text(ec.value()));
}

// `inner` lies inside `outer`, compared by whole components.
bool contains(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  // The first path must run out before the two differ. For /a/data, the path /a/data/time is
  // inside, but /a/data2 is not, although it begins with the same characters. A path counts as
  // inside itself.
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

// `canonical` follows symbolic links, so a link inside the folder that leads elsewhere is judged
// by its target. It fails for a path that does not exist, and `root` has to be canonical already
// for the comparison to hold.
std::expected<void, std::string> check_inside(const std::filesystem::path& root,
                                              const std::filesystem::path& path) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return os_error(ec);
  if (!contains(root, canonical))
    return std::unexpected(std::string("Workspace paths must stay inside Oxle data"));
  return {};
}

// "vault" is an approved sub-folder, so `workspace_path` accepts it; this check is what keeps
// plain reads and writes out of it.
std::expected<void, std::string> refuse_vault(std::string_view sub_path) {
  if (sub_path == "vault")
    return std::unexpected(std::string("Use the authenticated Vault commands"));
  return {};
}

}  // namespace

bool is_approved_sub_folder(std::string_view name) {
  return std::find(kSubFolders.begin(), kSubFolders.end(), name) != kSubFolders.end();
}

bool is_simple_json_file_name(std::string_view name) {
  // One plain component; a backslash counts as a folder separator too, as it does elsewhere.
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the view would end before that
  // character. A NUL within a name would cut the path short once it is passed on as a C string.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return name.ends_with(".json");
}

std::expected<std::filesystem::path, std::string> workspace_root() {
  auto config = storage::resolve_config_dir();
  if (!config) return std::unexpected(config.error());
  std::error_code ec;
  std::filesystem::create_directories(*config / "data", ec);
  if (ec) return os_error(ec);
  // This has to follow the creation, as `canonical` needs an existing path. The result is the root
  // against which `check_inside` compares.
  auto root = std::filesystem::canonical(*config / "data", ec);
  if (ec) return os_error(ec);
  config = storage::resolve_config_dir();
  if (!config) return std::unexpected(config.error());
  struct stat st {};
  // `lstat` does not follow links, so even a dangling link under the marker's name counts as
  // present. If the call fails, migration runs, and a failed migration makes the root unavailable.
  if (::lstat((*config / kMigrationMarker).c_str(), &st) == 0) return root;
  if (auto migrated = migrate_legacy_desktop(*config, root); !migrated)
    return std::unexpected(migrated.error());
  return root;
}

std::expected<std::filesystem::path, std::string> workspace_path(std::string_view sub_path,
                                                                 std::string_view file_name) {
  auto root = workspace_root();
  if (!root) return root;
  if (!is_approved_sub_folder(sub_path))
    return std::unexpected(std::string("Workspace data must use an approved Oxle folder"));
  if (!is_simple_json_file_name(file_name))
    return std::unexpected(std::string("Workspace filenames must be simple JSON filenames"));
  const auto folder = *root / sub_path;
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (ec) return os_error(ec);
  // Checked after creation because the folder must exist to be resolved. An existing folder that
  // is really a link out of the data folder is refused here.
  if (auto inside = check_inside(*root, folder); !inside) return std::unexpected(inside.error());
  const auto document = folder / file_name;
  struct stat st {};
  // A missing document is fine, since a write may be about to create it. With `lstat` a dangling
  // link is still seen as existing and then fails in `check_inside`; `stat` would have reported it
  // as missing.
  if (::lstat(document.c_str(), &st) == 0) {
    if (auto inside = check_inside(*root, document); !inside)
      return std::unexpected(inside.error());
  }
  return document;
}

// There are three outcomes: an error text, an empty optional when there is nothing to read, or the
// content with a flag passed on from the backup reader.
std::expected<std::optional<WorkspaceReadResult>, std::string> workspace_read(
    std::string_view sub_path, std::string_view file_name) {
  if (auto r = refuse_vault(sub_path); !r) return std::unexpected(r.error());
  auto path = workspace_path(sub_path, file_name);
  if (!path) return std::unexpected(path.error());
  auto read = storage::read_with_backup(*path, [&](std::string_view text) {
    return storage::is_valid_utf8(text) && validate_workspace_document(sub_path, file_name, text);
  });
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::optional<WorkspaceReadResult>();
  return WorkspaceReadResult{std::move((*read)->text), (*read)->recovered};
}

std::expected<void, std::string> workspace_write(std::string_view sub_path,
                                                 std::string_view file_name,
                                                 std::string_view content) {
  if (auto r = refuse_vault(sub_path); !r) return r;
  auto path = workspace_path(sub_path, file_name);
  if (!path) return std::unexpected(path.error());
  // Runs before the file is written, so refused content never reaches `write_file_atomic`.
  if (!validate_workspace_document(sub_path, file_name, content))
    return std::unexpected(
        std::string("Refusing to save an invalid Oxle document. Original files were preserved."));
  // The names are copied so that the predicate owns them and does not depend on the caller's
  // views. It tells the storage layer whether the previous text was a valid document for the same
  // file.
  const std::string folder(sub_path), name(file_name);
  return storage::write_file_atomic(*path, content, [folder, name](std::string_view previous) {
    return storage::is_valid_utf8(previous) && validate_workspace_document(folder, name, previous);
  });
}

}  // namespace oxle::workspace
