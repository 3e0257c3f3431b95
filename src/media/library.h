// The rules every media feature shares: the kind of a file, the confinement of a path to its
// approved folder, and the choice of a folder's artwork.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/nofollow.h"

namespace oxle {
class AssetApprover;
}

namespace oxle::media {

enum class MediaKind { Folder, Video, Audio, Photo };

// "Folder", "Video", "Audio" or "Photo".
std::string_view media_kind_text(MediaKind kind);

// The kind of a file by the extension of its last path component, ASCII case ignored; nothing
// for an extension outside the media library. Never Folder: only a listing knows directories.
std::optional<MediaKind> media_kind(std::string_view path);
// The same for a bare file name.
std::optional<MediaKind> media_kind_of_name(std::string_view name);

// A file or folder inside an approved root.
struct ResolvedMediaPath {
  std::string path;       // canonical absolute path, as the file system spells it
  platform::UniqueFd fd;  // O_PATH descriptor of that very file, reached without any link
};

// The file `relative_path` ("/" or "\" separated; empty for the root itself) inside the root
// `root_id` of the current root list. Every component is opened beneath the root without
// following links, so a link, or one swapped in during the call, cannot lead out of it.
std::expected<ResolvedMediaPath, std::string> resolve_media_path(std::string_view root_id,
                                                                 std::string_view relative_path);

// The same confinement beneath an already known root folder.
std::expected<ResolvedMediaPath, std::string> resolve_beneath(const std::string& root_path,
                                                              std::string_view relative_path);

// The canonical path of the folder's best image (poster, folder, default, then by name), or
// nothing. `folder` is canonicalised first.
std::optional<std::string> folder_artwork(const std::string& folder);

// The same for a folder already open for listing at `dir_fd` whose canonical path is
// `canonical_folder`. The descriptor's position is consumed.
std::optional<std::string> folder_artwork_at(int dir_fd, const std::string& canonical_folder);

// Allows the image at `canonical_path` in the asset scope; its path as text, or nothing when the
// scope refuses it or resolves it elsewhere.
std::optional<std::string> allow_image(AssetApprover* assets, const std::string& canonical_path);

}  // namespace oxle::media
