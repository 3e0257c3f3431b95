/*
 * Keeps the choice of notes folder and editor in a JSON file and turns it into the folder in use.
 * Loading goes from the file's text through parse_notes_locations to a NotesLocations value;
 * update_notes_locations loads, edits, saves and reads back while holding notes_lock.
 * notes_context resolves the active id to a granted folder, or uses the managed one below the
 * config folder when none is active. Looking up the managed folder can also move an older notes
 * folder into place, so it is not a pure query.
 */
#include "notes/locations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "commands/command_args.h"
#include "commands/json.h"
#include "notes/text.h"
#include "platform/system_error.h"
#include "storage/atomic_save.h"
#include "storage/config_dir.h"

namespace oxle::notes {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Deriving from std::runtime_error lets the std::exception handler in parse_notes_locations report
// it like a syntax error.
struct DuplicateKey : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// nlohmann keeps the last of two equal keys; the file format refuses them instead.
Json parse_refusing_duplicates(std::string_view text) {
  // One set of keys for each object still open, innermost last. {"id":1,"id":2} is refused, while
  // two entries of roots may both have an id, since each gets its own set.
  std::vector<std::unordered_set<std::string>> seen;
  Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        seen.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        seen.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        if (!seen.back().insert(key).second) {
          throw DuplicateKey("duplicate field `" + key + "`");
        }
        break;
      }
      default:
        break;
    }
    return true;
  };
  return parse_json(text, check);
}

std::string missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::expected<std::optional<std::string>, std::string> optional_text(const Json& object,
                                                                     std::string_view key) {
  auto it = object.find(key);
  // A missing key and an explicit null mean the same here; required_text, in contrast, refuses
  // null as a wrong type.
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(Args::mismatch(*it, "a string"));
  return it->get<std::string>();
}

std::expected<std::string, std::string> required_text(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected(missing(key));
  if (!it->is_string()) return std::unexpected(Args::mismatch(*it, "a string"));
  return it->get<std::string>();
}

std::expected<fs::path, std::string> locations_file() {
  auto config = storage::resolve_config_dir();
  if (!config) return std::unexpected(config.error());
  return *config / kLocationsFileName;
}

std::string errno_text(const std::error_code& ec) {
  return platform::system_error_text(ec.value());
}

// Whether anything (a link included) is at `path`; other failures than absence are errors.
std::expected<bool, std::string> something_at(const fs::path& path) {
  // lstat does not follow a link, so one with a missing target still counts as something that a
  // move must not overwrite.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return std::unexpected(platform::last_system_error_text());
}

// A rename that never replaces what is at `to`, so a folder appearing meanwhile is not lost.
std::expected<void, std::string> move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL && ::rename(from.c_str(), to.c_str()) == 0) return {};  // no flag support
  return std::unexpected(platform::last_system_error_text());
}

}  // namespace

std::string path_text(const fs::path& path) { return to_text(path.native()); }

// active and editor may be absent, roots may not, and unknown keys are ignored. Whether active
// matches a root is not tested here; notes_context finds out when it looks for the id.
std::expected<NotesLocations, std::string> parse_notes_locations(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  Json doc;
  try {
    doc = parse_refusing_duplicates(text);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!doc.is_object()) return std::unexpected(Args::mismatch(doc, "struct NotesLocations"));
  NotesLocations out;
  auto active = optional_text(doc, "active");
  if (!active) return std::unexpected(active.error());
  out.active = *active;
  auto roots = doc.find("roots");
  if (roots == doc.end()) return std::unexpected(missing("roots"));
  if (!roots->is_array()) return std::unexpected(Args::mismatch(*roots, "a sequence"));
  for (const Json& item : *roots) {
    if (!item.is_object()) return std::unexpected(Args::mismatch(item, "struct NotesGrant"));
    auto id = required_text(item, "id");
    if (!id) return std::unexpected(id.error());
    auto path = required_text(item, "path");
    if (!path) return std::unexpected(path.error());
    out.roots.push_back({std::move(*id), std::move(*path)});
  }
  auto editor = optional_text(doc, "editor");
  if (!editor) return std::unexpected(editor.error());
  out.editor = *editor;
  return out;
}

std::string serialize_notes_locations(const NotesLocations& locations) {
  using Ordered = nlohmann::ordered_json;
  // The ordered type writes keys in the order they are added: active, roots, editor.
  Ordered doc = Ordered::object();
  doc["active"] = locations.active ? Ordered(*locations.active) : Ordered(nullptr);
  Ordered roots = Ordered::array();
  for (const auto& grant : locations.roots) {
    Ordered g = Ordered::object();
    g["id"] = grant.id;
    g["path"] = grant.path;
    roots.push_back(std::move(g));
  }
  doc["roots"] = std::move(roots);
  doc["editor"] = locations.editor ? Ordered(*locations.editor) : Ordered(nullptr);
  // An indent of -1 gives a single line, and the replace handler writes U+FFFD for bytes that are
  // not UTF-8, where the default would throw.
  return doc.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

// An old notes folder has three outcomes: with no data/notes yet, it is moved there whole; if
// data/notes exists, it becomes a subfolder of it; if that subfolder is taken too, the call fails
// and nothing is moved. After a move the old folder is gone, so later calls skip this part.
std::expected<fs::path, std::string> managed_notes_root() {
  auto config = storage::resolve_config_dir();
  if (!config) return std::unexpected(config.error());
  const fs::path legacy = *config / "notes";
  const fs::path managed = *config / "data" / "notes";

  auto legacy_found = something_at(legacy);
  if (legacy_found && *legacy_found) {
    if (!managed.has_parent_path()) {
      return std::unexpected(std::string("Oxle notes root has no parent directory"));
    }
    auto managed_found = something_at(managed);
    if (!managed_found) return std::unexpected(managed_found.error());
    if (!*managed_found) {
      std::error_code ec;
      fs::create_directories(managed.parent_path(), ec);
      if (ec) return std::unexpected(errno_text(ec));
      if (auto moved = move_without_replacing(legacy, managed); !moved) {
        return std::unexpected(moved.error());
      }
    } else {
      const fs::path import = managed / "Imported legacy notes";
      auto import_found = something_at(import);
      if (!import_found) return std::unexpected(import_found.error());
      if (*import_found) {
        return std::unexpected(std::string(
            "Legacy Oxle notes require manual migration to avoid overwriting existing notes"));
      }
      if (auto moved = move_without_replacing(legacy, import); !moved) {
        return std::unexpected(moved.error());
      }
    }
  }

  std::error_code ec;
  // Must follow the move: created earlier, this folder would count as existing and send the old
  // notes into the subfolder.
  fs::create_directories(managed, ec);
  if (ec) return std::unexpected(errno_text(ec));
  fs::path canonical = fs::canonical(managed, ec);
  if (ec) return std::unexpected(errno_text(ec));
  return canonical;
}

std::expected<NotesLocations, std::string> load_notes_locations() {
  auto file = locations_file();
  if (!file) return std::unexpected(file.error());
  auto read = storage::read_json_with_backup(*file, true);
  if (!read) return std::unexpected(read.error());
  // No file yet means the defaults: no editor and no active folder, so notes_context uses the
  // managed one.
  if (!*read) return NotesLocations{};
  return parse_notes_locations((*read)->text);
}

// Takes no lock itself; update_notes_locations holds notes_lock around it so that a load and its
// save belong together.
std::expected<void, std::string> save_notes_locations(const NotesLocations& locations) {
  auto file = locations_file();
  if (!file) return std::unexpected(file.error());
  return storage::save_json_atomic(*file, serialize_notes_locations(locations), true);
}

std::expected<NotesContext, std::string> notes_context() {
  auto locations = load_notes_locations();
  if (!locations) return std::unexpected(locations.error());
  if (!locations->active) {
    auto root = managed_notes_root();
    if (!root) return std::unexpected(root.error());
    // An empty reference stands for the managed folder; a granted one with id a1 is named @a1.
    return NotesContext{path_text(*root), "", locations->editor};
  }
  for (const auto& grant : locations->roots) {
    if (grant.id != *locations->active) continue;
    std::error_code ec;
    fs::path canonical = fs::canonical(fs::path(grant.path), ec);
    if (ec) return std::unexpected("Notes folder is unavailable: " + errno_text(ec));
    return NotesContext{path_text(canonical), "@" + grant.id, locations->editor};
  }
  // Reached when active names an id that no entry of roots has; the managed folder is not used in
  // its place.
  return std::unexpected(std::string("Notes folder selection is invalid"));
}

// change runs on freshly loaded locations with the lock held, and if it returns an error nothing
// is saved. The final notes_context can still fail after the save, and then the new choice is on
// disk although the caller gets an error.
std::expected<NotesContext, std::string> update_notes_locations(const LocationsChange& change) {
  auto guard = storage::lock_or_error(notes_lock());
  if (!guard) return std::unexpected(guard.error());
  auto locations = load_notes_locations();
  if (!locations) return std::unexpected(locations.error());
  if (auto changed = change(*locations); !changed) return std::unexpected(changed.error());
  if (auto saved = save_notes_locations(*locations); !saved) return std::unexpected(saved.error());
  return notes_context();
}

std::expected<NotesContext, std::string> use_managed_notes_folder() {
  return update_notes_locations([](NotesLocations& locations) -> std::expected<void, std::string> {
    // Clears just the selection; the granted roots and the editor stay in the file.
    locations.active.reset();
    return {};
  });
}

// write_note takes this same lock, so update_notes_locations cannot switch folders in the middle
// of a write. The static is created on first use, which C++ makes thread-safe.
storage::PoisonableMutex& notes_lock() {
  static storage::PoisonableMutex lock;
  return lock;
}

}  // namespace oxle::notes
