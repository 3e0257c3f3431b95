#include <gtest/gtest.h>

#include "media/library.h"
#include "media/text.h"

namespace oxle::media {
namespace {

TEST(MediaKind, ByExtensionIgnoringAsciiCase) {
  struct Case {
    const char* path;
    std::optional<MediaKind> kind;
  };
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

TEST(MediaText, LowerCasingIsFullUnicodeAndInvalidBytesBecomeReplacements) {
  EXPECT_EQ(unicode_lower("BEAT It"), "beat it");
  EXPECT_EQ(unicode_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  // U+0130 lower-cases to two code points; capital sharp s to ß.
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(unicode_lower("\xE1\xBA\x9E"), "\xC3\x9F");
  EXPECT_EQ(lossy_text("ok\xFFok"), "ok\xEF\xBF\xBDok");
  EXPECT_EQ(lossy_text("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(lossy_text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

}  // namespace
}  // namespace oxle::media
