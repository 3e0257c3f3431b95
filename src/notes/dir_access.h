// Descriptor-based access below a notes folder. Checks of a path and its later use are separate
// steps; walking by descriptors opened without following links means a link swapped in between
// them cannot redirect a read, a write or a delete outside the folder.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/nofollow.h"

namespace oxle::notes {

// The message for a failed descriptor walk: a link met, a path leaving the folder, or the
// system's text.
std::string access_error_text(int error_number);

// Opens the folder `root` joined with the first `count` of `parts` as a directory
// (O_RDONLY | O_DIRECTORY), following no link anywhere. The error is an errno value.
std::expected<platform::UniqueFd, int> open_note_dir(const std::filesystem::path& root,
                                                     const std::vector<std::string>& parts,
                                                     std::size_t count);

struct BoundedRead {
  std::string bytes;
  bool too_large = false;  // over `limit`, before or while reading; `bytes` is then empty
};

// Reads the regular file `name` in `dir_fd` (not following a link) up to `limit` bytes.
// The error is an errno value (EISDIR for a folder, EINVAL for other non-regular files).
std::expected<BoundedRead, int> read_file_at(int dir_fd, const std::string& name,
                                             std::size_t limit);

// Deletes the folder `name` in `dir_fd` with everything inside; links inside are removed as
// links. The error is an errno value.
std::expected<void, int> remove_tree_at(int dir_fd, const std::string& name);

}  // namespace oxle::notes
