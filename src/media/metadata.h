// The metadata of one local audio file: its tags, duration, embedded cover and folder artwork.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/json.h"

namespace oxle {
class AssetApprover;
}

namespace oxle::media {

struct MediaMetadata {
  std::optional<std::string> title, artist, album;
  std::uint64_t duration_ticks = 0;  // 100-nanosecond ticks, at millisecond precision
  std::optional<std::string> cover_url;     // a data URL of the chosen picture
  std::optional<std::string> artwork_path;  // the folder's artwork, allowed in the asset scope
};

Json metadata_json(const MediaMetadata& metadata);

// Reads the audio file `relative_path` of the root `root_id`; the folder's artwork is looked up
// (and allowed in `assets`) only when `include_folder_artwork` is true.
std::expected<MediaMetadata, std::string> media_metadata(AssetApprover* assets,
                                                         std::string_view root_id,
                                                         std::string_view relative_path,
                                                         bool include_folder_artwork);

}  // namespace oxle::media
