/*
 * Checks how resolve_beneath turns a root and a relative path into a canonical path with an open
 * descriptor, and which paths it refuses. SetUp lays out a small tree with links leading outside
 * and inside the root, and each test resolves paths against it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "media/library.h"
#include "support/temp_home.h"

namespace oxle::media {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotRelative = "Media paths must be relative to an approved folder";
constexpr const char* kEscapes = "Media path escapes its approved folder";

class MediaPathTest : public ::testing::Test {
 protected:
  test::TempHome home;
  fs::path base = fs::canonical(home.root());
  fs::path root = base / "Music";
  void SetUp() override {
    test::write_text(root / "album" / "inner" / "song.mp3", "x");
    test::write_text(base / "outside" / "secret.mp3", "s");
    // away and linked.mp3 lead out of the root, while shortcut stays inside it, so the tests can
    // show that all links below the root are refused alike.
    fs::create_directory_symlink(base / "outside", root / "away");
    fs::create_directory_symlink(root / "album", root / "shortcut");
    fs::create_symlink(base / "outside" / "secret.mp3", root / "album" / "linked.mp3");
  }
};

TEST_F(MediaPathTest, RefusesEveryWayOut) {
  struct Case {
    const char* relative;
    std::string message;
  };
  // Backslashes count as separators and a drive letter as an absolute path, although neither means
  // anything special to Linux. Any path refused with kNotRelative is refused for its form; the
  // others get as far as the file system.
  const Case cases[] = {
      {"..", kNotRelative},
      {"album/../../outside", kNotRelative},
      {"album\\..\\..", kNotRelative},
      {"/etc/passwd", kNotRelative},
      {"\\etc\\passwd", kNotRelative},
      {"\\\\server\\share\\x", kNotRelative},
      {"C:\\Users", kNotRelative},
      {"c:song.mp3", kNotRelative},
      {"away", kEscapes},
      {"away/secret.mp3", kEscapes},
      {"album/linked.mp3", kEscapes},
      // A link is refused even when it stays inside: it could be swapped after a check.
      {"shortcut/inner", kEscapes},
      {"missing.mp3", "No such file or directory (os error 2)"},
      {"album/inner/song.mp3/x", "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    auto r = resolve_beneath(root.string(), c.relative);
    ASSERT_FALSE(r) << c.relative << " resolved to " << r->path;
    EXPECT_EQ(r.error(), c.message) << c.relative;
  }
}

TEST_F(MediaPathTest, ResolvesCanonicalPathsInsideTheRoot) {
  struct Case {
    const char* relative;
    fs::path expected;
  };
  // The empty path and "." both mean the root itself. Backslashes, doubled slashes and "." parts
  // disappear from the resolved path.
  const Case cases[] = {
      {"", root},
      {".", root},
      {"album", root / "album"},
      {"album\\inner\\song.mp3", root / "album" / "inner" / "song.mp3"},
      {"./album//inner/./", root / "album" / "inner"},
  };
  for (const Case& c : cases) {
    auto r = resolve_beneath(root.string(), c.relative);
    ASSERT_TRUE(r) << c.relative << ": " << r.error();
    EXPECT_EQ(r->path, c.expected.string()) << c.relative;
    struct stat by_fd {
    }, by_path{};
    // The descriptor must refer to the same inode as the path, since callers may work through
    // either one.
    ASSERT_EQ(::fstat(r->fd.get(), &by_fd), 0);
    ASSERT_EQ(::stat(c.expected.c_str(), &by_path), 0);
    EXPECT_EQ(by_fd.st_ino, by_path.st_ino) << c.relative;
  }
}

TEST_F(MediaPathTest, ALinkedRootIsFollowedOnceToItsCanonicalFolder) {
  fs::create_directory_symlink(root, base / "music-link");
  // Only the root may be a link, and the result names its target rather than music-link.
  auto r = resolve_beneath((base / "music-link").string(), "album");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->path, (root / "album").string());
  auto missing = resolve_beneath((base / "nowhere").string(), "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace oxle::media
