/*
 * Checks that media_kind derives audio, video, photo or nothing from a path's text alone, using a
 * table of names.
 */
#include <gtest/gtest.h>

#include "media/library.h"

namespace oxle::media {
namespace {

TEST(MediaKind, ByExtensionIgnoringAsciiCase) {
  struct Case {
    const char* path;
    std::optional<MediaKind> kind;
  };
  // Only the last extension counts, so archive.mp3.txt has no kind, and neither has a name that
  // ends in a bare dot. A trailing slash is ignored: dir.mp4/ is still Video.
  const Case cases[] = {
      {"song.mp3", MediaKind::Audio},
      {"SONG.MP3", MediaKind::Audio},
      {"a/b/track.Opus", MediaKind::Audio},
      {"x.oga", MediaKind::Audio},
      {"film.mkv", MediaKind::Video},
      {"clip.WebM", MediaKind::Video},
      {"pic.jfif", MediaKind::Photo},
      {"pic.AVIF", MediaKind::Photo},
      {".hidden.ogg", MediaKind::Audio},
      {"archive.mp3.txt", std::nullopt},
      {"notes.txt", std::nullopt},
      {"README", std::nullopt},
      {".mp3", std::nullopt},  // a dot-name has no extension
      {"trailing.", std::nullopt},
      {"dir.mp4/", MediaKind::Video},
      {"..", std::nullopt},
      {"x.m\xC3\xA93", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(media_kind(c.path), c.kind) << c.path;
}

}  // namespace
}  // namespace oxle::media
