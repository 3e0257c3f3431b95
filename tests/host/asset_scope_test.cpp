/*
 * Checks that local files are served only after approval, and that approval does not outlive a
 * change of what stands at the path. Tests approve a file through the scope, sometimes swap it on
 * disk, then ask for it by path and look at the status, body and headers. Ranges, large files
 * handed over as an open descriptor, and the address form of a path are covered as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/asset_scope.h"
#include "support/temp_home.h"

namespace oxle::host {
namespace {

namespace fs = std::filesystem;

class AssetScopeTest : public ::testing::Test {
 protected:
  test::TempHome home;
  AssetScope scope;
  // Canonical, because approval returns the resolved path and the tests compare it with this text.
  // Declared after home, which it reads while being initialized.
  fs::path dir = fs::canonical(home.root());
  fs::path song = dir / "music" / "song one.mp3";
  void SetUp() override { test::write_text(song, "0123456789"); }
};

TEST_F(AssetScopeTest, ServesOnlyApprovedFiles) {
  test::write_text(dir / "music" / "other.mp3", "x");
  EXPECT_EQ(serve_asset(scope, song.string(), std::nullopt).status, 403);
  auto approved = scope.allow_file((dir / "music" / "." / "song one.mp3").string());
  ASSERT_TRUE(approved) << approved.error();
  EXPECT_EQ(*approved, song.string());
  AssetResponse r = serve_asset(scope, song.string(), std::nullopt);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "0123456789");
  EXPECT_EQ(r.mime, "audio/mpeg");
  // Approval is per file, never per folder.
  EXPECT_EQ(serve_asset(scope, (dir / "music" / "other.mp3").string(), std::nullopt).status, 403);
  EXPECT_EQ(serve_asset(scope, (dir / "music").string(), std::nullopt).status, 403);
  EXPECT_FALSE(scope.allow_file((dir / "music").string()));
  // A link is never approved, whatever it points to.
  fs::create_symlink(song, dir / "link.mp3");
  EXPECT_FALSE(scope.allow_file((dir / "link.mp3").string()));
  EXPECT_EQ(serve_asset(scope, (dir / "link.mp3").string(), std::nullopt).status, 403);
}

TEST_F(AssetScopeTest, AFileReplacedByALinkAfterApprovalIsRefused) {
  ASSERT_TRUE(scope.allow_file(song.string()));
  test::write_text(dir / "secret.txt", "secret");
  fs::remove(song);
  // The path text is still the approved one, so this passes only if serving examines the file
  // again instead of trusting the earlier approval.
  fs::create_symlink(dir / "secret.txt", song);
  EXPECT_EQ(serve_asset(scope, song.string(), std::nullopt).status, 403);
  // A folder on the way swapped for a link is refused too.
  fs::remove(song);
  test::write_text(dir / "elsewhere" / "song one.mp3", "other bytes");
  fs::remove_all(dir / "music");
  // The last part of the path is now a regular file and only its parent is a link, so a check of
  // the final name alone would miss it.
  fs::create_directory_symlink(dir / "elsewhere", dir / "music");
  EXPECT_EQ(serve_asset(scope, song.string(), std::nullopt).status, 403);
}

TEST_F(AssetScopeTest, APipeNeverBlocksApprovalOrServing) {
  const fs::path pipe = dir / "music" / "stream.mp3";
  // Opening a pipe for reading normally waits for a writer. None exists here, so a plain blocking
  // open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(scope.allow_file(pipe.string()));
  // Approved as a file, then swapped for a pipe.
  ASSERT_TRUE(scope.allow_file(song.string()));
  fs::remove(song);
  ASSERT_EQ(::mkfifo(song.c_str(), 0600), 0);
  EXPECT_EQ(serve_asset(scope, song.string(), std::nullopt).status, 403);
}

TEST_F(AssetScopeTest, RangeRequests) {
  ASSERT_TRUE(scope.allow_file(song.string()));
  struct Case {
    const char* range;
    int status;
    const char* body;
    const char* content_range;
  };
  // The file has 10 bytes, last offset 9. "-3" means the last three, 10 - 3 = 7 to 9; an end of
  // 100 is cut to 9; a start of 10 is past the end and gives 416. A reversed range or another unit
  // is ignored and the whole file is sent.
  for (const Case& c : {Case{"bytes=2-5", 206, "2345", "bytes 2-5/10"},
                        Case{"bytes=7-", 206, "789", "bytes 7-9/10"},
                        Case{"bytes=-3", 206, "789", "bytes 7-9/10"},
                        Case{"bytes=8-100", 206, "89", "bytes 8-9/10"},
                        Case{"bytes=10-", 416, "", "bytes */10"},
                        Case{"bytes=5-2", 200, "0123456789", ""},
                        Case{"items=0-1", 200, "0123456789", ""}}) {
    AssetResponse r = serve_asset(scope, song.string(), std::string_view(c.range));
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
    // Stays empty when the header is absent, which is what the rows with status 200 expect.
    std::string content_range;
    for (auto& [k, v] : r.headers)
      if (k == "Content-Range") content_range = v;
    EXPECT_EQ(content_range, c.content_range) << c.range;
  }
}

TEST_F(AssetScopeTest, LargeFilesAreStreamedFromTheOpenedFile) {
  const fs::path big = dir / "video.mp4";
  test::write_text(big, std::string(kMaxInMemoryBytes + 1, 'v'));
  ASSERT_TRUE(scope.allow_file(big.string()));
  AssetResponse r = serve_asset(scope, big.string(), std::nullopt);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
  ASSERT_TRUE(r.stream);
  EXPECT_EQ(r.stream_size, kMaxInMemoryBytes + 1);
  char first = 0;
  EXPECT_EQ(::pread(r.stream.get(), &first, 1, 0), 1);
  EXPECT_EQ(first, 'v');
}

TEST(AssetUrl, RoundTripsPathsWithAnyBytes) {
  // The second path holds a literal "%20": its percent sign must itself be escaped, or decoding
  // would turn it into a space.
  for (std::string path : {"/home/a/Music/song one.mp3", "/x/ä%20#?.flac", "/plain/file.png"}) {
    std::string url = asset_url(path);
    ASSERT_EQ(url.rfind("asset://localhost/", 0), 0u) << url;
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_EQ(url.find('#'), std::string::npos);
    auto back = asset_path_from_url_path(url.substr(std::string("asset://localhost").size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, path);
  }
  EXPECT_FALSE(asset_path_from_url_path("relative/path"));
  EXPECT_FALSE(asset_path_from_url_path("/a%00b"));
  EXPECT_FALSE(asset_path_from_url_path("/a%zz"));
}

}  // namespace
}  // namespace oxle::host
