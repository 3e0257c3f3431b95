// Note files: listing a folder, reading, writing with conflict detection, creating folders,
// deleting, and opening a note in another program. Every path goes through the confinement
// rules of notes/paths.h and then through descriptors opened without following links.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::platform {
class Launcher;
}

namespace oxle::notes {

inline constexpr std::size_t kMaxNoteBytes = 16u << 20;  // a note of exactly this size is fine
inline constexpr std::size_t kMaxListedEntries = 2000;
inline constexpr std::string_view kNoteNotFound = "NOTE_NOT_FOUND";
inline constexpr std::string_view kConflictPrefix = "NOTE_CONFLICT: ";

// Whether the extension (after the last dot, unless the name starts with it) is one of the
// supported note formats, compared case-insensitively.
bool is_supported_note_file(const std::filesystem::path& path);

struct NoteEntry {
  std::string name;  // as text; bytes that are not UTF-8 become U+FFFD
  bool is_directory = false;
};

struct NoteWrite {
  std::string content;
  std::optional<std::string> expected_content;  // the text the caller last saw
  bool create_only = false;
};

std::expected<std::vector<NoteEntry>, std::string> list_notes(std::string_view note_path);
std::expected<std::string, std::string> read_note(std::string_view note_path);
std::expected<void, std::string> write_note(std::string_view note_path, const NoteWrite& write);
std::expected<void, std::string> create_note_dir(std::string_view note_path);
std::expected<void, std::string> remove_note(std::string_view note_path);
std::expected<void, std::string> open_note_external(std::string_view note_path,
                                                    platform::Launcher& launcher);

// Whether `path` is a regular file the user may execute: what an external editor must be.
bool is_executable_file(const std::filesystem::path& path);

namespace testing {
// Runs after a write's or a delete's path checks and before its descriptor work, so a test can
// swap a checked folder for a link in between. Empty to clear.
void set_after_checks_hook(std::function<void()> hook);
}  // namespace testing

}  // namespace oxle::notes
