// The notes folders: the managed folder inside the data folder, the folders the user approved,
// the active one, and the external editor, as kept in `notes_locations.json`.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/poisonable_mutex.h"

namespace oxle::notes {

inline constexpr std::size_t kMaxApprovedFolders = 32;
inline constexpr std::string_view kLocationsFileName = "notes_locations.json";

struct NotesGrant {
  std::string id;    // "notes-" and the nanoseconds since the epoch when it was added
  std::string path;  // canonical path as text, as it was when approved
  bool operator==(const NotesGrant&) const = default;
};

struct NotesLocations {
  std::optional<std::string> active;  // a grant's id; nothing means the managed folder
  std::vector<NotesGrant> roots;
  std::optional<std::string> editor;  // full path of the program; nothing means the default app
  bool operator==(const NotesLocations&) const = default;
};

struct NotesContext {
  std::string path;       // canonical path of the active folder
  std::string reference;  // prefix of every note path there: "" or "@" and the grant's id
  std::optional<std::string> editor;
};

// Strict reading: `roots` required, a key given twice refused, other keys ignored, leading
// byte-order marks skipped. The error is the JSON reader's text.
std::expected<NotesLocations, std::string> parse_notes_locations(std::string_view text);
// Compact JSON, keys in the order active, roots, editor (and id, path in each grant).
std::string serialize_notes_locations(const NotesLocations& locations);

// The managed folder's canonical path, created on first use; a legacy folder directly in the
// configuration folder is moved into it first (never copied, never overwriting).
std::expected<std::filesystem::path, std::string> managed_notes_root();

std::expected<NotesLocations, std::string> load_notes_locations();
std::expected<void, std::string> save_notes_locations(const NotesLocations& locations);

// The active folder and its reference; touches the managed folder only when it is the active one.
std::expected<NotesContext, std::string> notes_context();

using LocationsChange = std::function<std::expected<void, std::string>(NotesLocations&)>;
// Under notes_lock: load, change, save, and answer the context that results.
std::expected<NotesContext, std::string> update_notes_locations(const LocationsChange& change);

// Makes the managed folder the active one, keeping the approved folders and the editor.
std::expected<NotesContext, std::string> use_managed_notes_folder();

// Held around every read-modify-write of the locations file and around every note write.
storage::PoisonableMutex& notes_lock();

// A path as text (bytes that are not UTF-8 become U+FFFD).
std::string path_text(const std::filesystem::path& path);

}  // namespace oxle::notes
