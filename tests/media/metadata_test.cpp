/*
 * Calls the media_metadata command through a fake host on audio files made on the spot or copied
 * from fixtures, and checks the JSON reply. Most tests follow one path: write the audio bytes,
 * write tags into the file, call metadata(), then compare title, duration, cover or artwork. The
 * cover travels inside the reply as a data URL, whereas folder artwork is returned as a path that
 * must also be approved in the host's asset scope. The rest check refusals and the encoding of the
 * data URL.
 */
#include "media/metadata.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>

#include "media/cover.h"
#include "media/tag_reader.h"
#include "support/audio_files.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::media {
namespace {

namespace fs = std::filesystem;
using test::TestPicture;
using test::TestTags;

constexpr int kBack = 4, kOther = 0;

// Returns the bytes behind the first comma of a data URL. The buffer has the length of the whole
// URL, which is always enough because base64 shrinks when decoded. With no end pointer given,
// sodium_base642bin also fails on trailing text it cannot decode, and the marker returned then
// makes the caller's comparison fail visibly.
std::string decoded(const std::string& data_url) {
  const auto comma = data_url.find(',');
  std::string out(data_url.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                        data_url.data() + comma + 1, data_url.size() - comma - 1, nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return "<not base64>";
  out.resize(length);
  return out;
}

// Needs OXLE_TEST_SOURCE_DIR to be set to the directory that holds tests/fixtures/media.
fs::path fixture(const char* name) {
  return fs::path(std::getenv("OXLE_TEST_SOURCE_DIR")) / "tests/fixtures/media" / name;
}

class MediaMetadataTest : public ::testing::Test {
 protected:
  test::TempHome home;
  test::FakeHost host;
  fs::path music = fs::canonical(home.root()) / "Music";

  void SetUp() override {
    // Points the XDG music folder at Music in the temporary home, which the tests then address as
    // rootId "music".
    test::write_text(home.config_home() / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    fs::create_directories(music);
  }

  // extra carries optional arguments such as includeFolderArtwork. Without that one, the reply
  // includes folder artwork if there is any.
  Reply metadata(const std::string& relative, Json extra = Json::object()) {
    extra["rootId"] = "music";
    extra["relativePath"] = relative;
    return host.call("media_metadata", extra);
  }
};

TEST_F(MediaMetadataTest, ChoosesTheFirstEligibleFrontCoverElseTheFirstEligiblePicture) {
  const std::string big(600 * 1024, 'B');
  struct Case {
    const char* what;
    std::vector<TestPicture> pictures;
    std::optional<std::string> mime, bytes;
  };
  // A picture is eligible when its stored MIME type is accepted and it has at most kMaxCoverBytes.
  // Eligibility is settled before the front cover gets its preference: the 600 KiB front cover is
  // out, so the 100 KiB picture of another type wins. Likewise IMAGE/WEBP is out because of its
  // capitals, which leaves the back cover. image/jpg is accepted but reported as image/jpeg.
  const Case cases[] = {
      {"back cover first, front second",
       {{"image/png", kBack, "back"}, {"image/jpeg", kFrontCover, "front"}}, "image/jpeg", "front"},
      {"oversized front cover, small other picture",
       {{"image/jpeg", kFrontCover, big}, {"image/png", kOther, std::string(100 * 1024, 'o')}},
       "image/png", std::string(100 * 1024, 'o')},
      {"exactly 512 KiB is still eligible",
       {{"image/png", kFrontCover, std::string(kMaxCoverBytes, 'x')}}, "image/png",
       std::string(kMaxCoverBytes, 'x')},
      {"GIF and TIFF only", {{"image/gif", kFrontCover, "g"}, {"image/tiff", kFrontCover, "t"}},
       std::nullopt, std::nullopt},
      {"WebP as stored text counts, in capitals it does not",
       {{"IMAGE/WEBP", kFrontCover, "upper"}, {"image/webp", kBack, "lower"}}, "image/webp",
       "lower"},
      {"the common misspelling of JPEG", {{"image/jpg", kFrontCover, "jpg"}}, "image/jpeg", "jpg"},
      {"a picture without a MIME type", {{"", kFrontCover, "none"}}, std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "song" + std::to_string(n++) + ".mp3";
    test::write_bytes(music / name, test::mp3_bytes(10));
    ASSERT_TRUE(test::write_tags(music / name, {"T", "A", "B", c.pictures}));
    auto reply = metadata(name, {{"includeFolderArtwork", false}});
    ASSERT_TRUE(reply) << reply.error();
    // With no eligible picture the call still succeeds and coverUrl is null.
    if (!c.mime) {
      EXPECT_TRUE((*reply)["coverUrl"].is_null());
      continue;
    }
    const std::string url = (*reply)["coverUrl"];
    EXPECT_TRUE(url.starts_with("data:" + *c.mime + ";base64,")) << url.substr(0, 40);
    EXPECT_EQ(decoded(url), *c.bytes);
  }
}

TEST_F(MediaMetadataTest, ReadsTagsAndTruncatedDurationsOfEachFormat) {
  struct Case {
    const char* name;
    std::string bytes;              // made here, or empty to copy the fixture of that name
    std::uint64_t duration_ms;      // the rounding reader would say one more for most of them
  };
  // 47 frames of 1,152 samples at 44.1 kHz are 1,227.75 ms; the FLAC and Vorbis files hold
  // 54,450 samples at 44.1 kHz (1,234.69 ms); the Opus file 59,263 samples after its pre-skip
  // at 48 kHz (1,234.65 ms). The fixtures were made with GStreamer (audiotestsrc wave=silence
  // num-buffers=1 samplesperbuffer=N, then vorbisenc, opusenc or avenc_aac, and a muxer).
  const Case cases[] = {
      {"a.mp3", test::mp3_bytes(47), 1227},
      {"b.flac", test::flac_bytes(44100, 54450), 1234},
      {"c.wav", test::wav_bytes(8000, 1, 9876), 1234},  // 1,234.5 ms
      {"silence.ogg", "", 1234},
      {"silence.opus", "", 1234},
      {"silence.m4a", "", 1258},  // no sample count exposed: the reader's own figure
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.empty()) {
      // Works on a copy, because write_tags below changes the file.
      fs::copy_file(fixture(c.name), music / c.name);
    } else {
      test::write_bytes(music / c.name, c.bytes);
    }
    ASSERT_TRUE(test::write_tags(music / c.name,
                                 {"Tïtle", "Ärtist", "Album", {{"image/png", kFrontCover, "p"}}}));
    // An explicit null for the option must be accepted, not refused as a wrong type.
    auto reply = metadata(c.name, {{"includeFolderArtwork", nullptr}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["title"], "Tïtle");
    EXPECT_EQ((*reply)["artist"], "Ärtist");
    EXPECT_EQ((*reply)["album"], "Album");
    // One millisecond is 10,000 ticks. The fraction of a millisecond is dropped before
    // multiplying, so 1,227.75 ms gives 12,270,000 ticks, not 12,277,500.
    EXPECT_EQ((*reply)["durationTicks"], c.duration_ms * 10'000);
    EXPECT_EQ((*reply)["coverUrl"], "data:image/png;base64,cA==");
  }
}

TEST_F(MediaMetadataTest, FlacPicturesComeInBlockOrderThenTheCommentsPictures) {
  test::write_bytes(music / "album.flac", test::flac_bytes(48000, 480000));
  // The front cover among the blocks is a GIF and not eligible. A reader that stopped at the
  // picture blocks would settle for the PNG back cover; the JPEG front cover stored in the comment
  // must win over it.
  ASSERT_TRUE(test::write_tags(
      music / "album.flac",
      {"", "", "", {{"image/gif", kFrontCover, "gif"}, {"image/png", kBack, "first png"}}},
      {{"image/jpeg", kFrontCover, "comment front"}}));
  auto reply = metadata("album.flac");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(decoded((*reply)["coverUrl"]), "comment front");
  // An empty comment has no items to give.
  EXPECT_TRUE((*reply)["title"].is_null());
  // 480,000 samples at 48 kHz are 10,000 ms, at 10,000 ticks each.
  EXPECT_EQ((*reply)["durationTicks"], 10'000 * 10'000u);
}

TEST_F(MediaMetadataTest, AnUntaggedWaveGivesItsDurationAlone) {
  // 3 min 25.4567 s: 2,054,567 frames at 10 kHz.
  test::write_bytes(music / "long.wav", test::wav_bytes(10'000, 1, 2'054'567));
  auto reply = metadata("long.wav");
  ASSERT_TRUE(reply) << reply.error();
  // Compares the whole object, so absent values must be present as null and no further key may
  // appear. 205,456.7 ms is cut to 205,456 ms, hence 2,054,560,000 ticks.
  EXPECT_EQ(*reply, (Json{{"title", nullptr},
                          {"artist", nullptr},
                          {"album", nullptr},
                          {"durationTicks", 2'054'560'000u},
                          {"coverUrl", nullptr},
                          {"artworkPath", nullptr}}));
}

TEST_F(MediaMetadataTest, FolderArtworkOnlyWhenAskedAndAllowedInTheScope) {
  test::write_bytes(music / "Album/01.wav", test::wav_bytes(8000, 1, 8000));
  test::write_text(music / "Album/cover.png", "png");
  test::write_text(music / "Album/folder.jpg", "jpg");
  const std::string art = (music / "Album/folder.jpg").string();

  // This call has to come before the one that asks for artwork, whose approval would spoil the
  // check that nothing is allowed yet.
  auto without = metadata("Album/01.wav", {{"includeFolderArtwork", false}});
  ASSERT_TRUE(without) << without.error();
  EXPECT_TRUE((*without)["artworkPath"].is_null());
  EXPECT_FALSE(host.assets.is_allowed(art));

  auto with = metadata("Album/01.wav");
  ASSERT_TRUE(with) << with.error();
  // folder.jpg is chosen over cover.png by its stem, the same rule that folder_artwork follows for
  // listings.
  EXPECT_EQ((*with)["artworkPath"], art);
  EXPECT_TRUE(host.assets.is_allowed(art));
  EXPECT_FALSE(host.assets.is_allowed((music / "Album/01.wav").string()));
}

TEST_F(MediaMetadataTest, RefusesWhatIsNotAReadableAudioFileInsideTheRoot) {
  test::write_text(music / "clip.mp4", "not audio");
  test::write_text(music / "photo.jpg", "not audio");
  test::write_text(music / "broken.flac", "this is no FLAC stream");
  fs::create_directories(music / "folder.mp3");
  // A valid wave file, so only the path rules can be the reason for refusing it through the link
  // or through "..".
  test::write_bytes(home.root() / "outside.wav", test::wav_bytes(8000, 1, 8000));
  fs::create_symlink(home.root() / "outside.wav", music / "link.wav");
  struct Case {
    const char* path;
    std::string message;
  };
  // The first two fail on the kind their names give. broken.flac and folder.mp3 have audio names
  // and fail only later, one on its content and the other because it is a directory.
  const Case cases[] = {
      {"clip.mp4", "Not an audio file"},
      {"photo.jpg", "Not an audio file"},
      {"broken.flac", std::string(kUnreadableAudio)},
      {"folder.mp3", "Is a directory (os error 21)"},
      {"link.wav", "Media path escapes its approved folder"},
      {"../outside.wav", "Media paths must be relative to an approved folder"},
      {"missing.mp3", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    auto reply = metadata(c.path);
    ASSERT_FALSE(reply) << c.path;
    EXPECT_EQ(reply.error(), c.message) << c.path;
  }
}

TEST(CoverDataUrl, IsStandardPaddedBase64) {
  // Four bytes need two padding characters. The second example encodes to + and /, the two
  // characters in which the standard alphabet differs from the URL variant.
  EXPECT_EQ(cover_data_url({"image/webp", "abcd"}), "data:image/webp;base64,YWJjZA==");
  EXPECT_EQ(cover_data_url({"image/png", "\xfb\xff"}), "data:image/png;base64,+/8=");
}

}  // namespace
}  // namespace oxle::media
