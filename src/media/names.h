// File-name parts as the media rules read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxle::media {

// The last component of `path`, trailing separators ignored; empty for "/" or "..".
std::string_view file_name_of(std::string_view path);

// The text after the last "." of a file name; nothing when there is no dot, or only a leading
// one (".mp3" has no extension).
std::optional<std::string_view> extension_of(std::string_view name);

// The name without its extension (the whole name when it has none).
std::string_view stem_of(std::string_view name);

// `folder` and `name` joined with one "/".
std::string join_path(const std::string& folder, std::string_view name);

}  // namespace oxle::media
