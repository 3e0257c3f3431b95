// Tags, embedded pictures and duration of an audio file, read with TagLib.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "media/cover.h"
#include "platform/nofollow.h"

namespace oxle::media {

struct AudioFileTags {
  std::optional<std::string> title, artist, album;  // valid UTF-8, never empty
  std::optional<CoverPicture> cover;
  std::uint64_t duration_ms = 0;  // whole milliseconds, fractions dropped
};

// The message of a file the reader cannot make sense of.
inline constexpr std::string_view kUnreadableAudio =
    "This audio file could not be read. It may be damaged or not in the format its name says.";

// Reads the audio file open for reading at `fd` as the format that `extension` names (one of the
// audio extensions, any ASCII case). The descriptor is consumed; nothing is written.
std::expected<AudioFileTags, std::string> read_audio_file(platform::UniqueFd fd,
                                                          std::string_view extension);

// Whole milliseconds of `frames` samples at `rate` per second, truncated.
std::uint64_t frames_to_ms(std::uint64_t frames, std::uint64_t rate);

}  // namespace oxle::media
