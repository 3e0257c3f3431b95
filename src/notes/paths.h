// Note paths: "@id/rest" names a path inside an approved folder, any other text a path inside
// the managed folder. Every resolved path stays inside its folder, uses only names that are also
// valid on Windows (notes folders are often synced there), and never passes a symbolic link.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::notes {

inline constexpr std::string_view kStayInside = "Notes paths must stay inside the approved folder";
inline constexpr std::string_view kWindowsName = "Choose a regular Windows file or folder name";
inline constexpr std::string_view kNoLinks = "Notes does not follow symbolic links";

struct ResolvedNotePath {
  std::filesystem::path root;      // canonical path of the notes folder
  std::vector<std::string> parts;  // the validated segments below it; empty for the folder itself

  std::filesystem::path full() const;
};

// The segments of `rest` (separated by "/" or "\", empty ones dropped) once each is a plain name
// that Windows would accept.
std::expected<std::vector<std::string>, std::string> validate_note_path_segments(
    std::string_view rest);

// Makes sure the managed folder exists (moving a legacy folder first), then resolves the path.
std::expected<ResolvedNotePath, std::string> resolve_note_path(std::string_view note_path);

// Refuses `full` unless it lies below `root` with no symbolic link on the way and, when it
// exists, its canonical path lies below `root` too.
std::expected<void, std::string> refuse_note_links(const std::filesystem::path& root,
                                                   const std::filesystem::path& full);

// resolve_note_path, then refuse_note_links of the joined path (which need not exist).
std::expected<ResolvedNotePath, std::string> resolve_existing_note_path(std::string_view note_path);

// Creates the missing folders of `parts` below `root`, one level at a time, walking by descriptor
// so that no link is followed; folders made before a failure stay.
std::expected<void, std::string> create_note_dirs(const std::filesystem::path& root,
                                                  const std::vector<std::string>& parts,
                                                  std::size_t count);

}  // namespace oxle::notes
