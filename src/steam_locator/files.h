// Reading Steam's files. Steam is never written to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::steam {

// At most `max_bytes` of the regular file at `path` (links followed), or nothing when it cannot
// be opened or read or is not a regular file (a pipe or device would block or never end).
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

// True when `path` names an existing directory (links followed).
bool is_directory(const std::string& path);
// True when `path` names an existing regular file (links followed).
bool is_regular_file(const std::string& path);

// `base` and `name` joined with one "/".
std::string join(std::string_view base, std::string_view name);

// True when `path` is `folder` or lies below it, compared by whole path components.
bool is_within(std::string_view path, std::string_view folder);

}  // namespace oxle::steam
