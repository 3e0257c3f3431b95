/*
 * Builds real folders in a temporary home and checks what browse_folder lists from them and which
 * image folder_artwork picks for a folder. The fixture's browse() passes a relative path through
 * resolve_beneath and hands the result to browse_folder, so a refusal by either step reaches the
 * test as the same kind of error text. One AssetScope collects the approvals made during a test,
 * which lets the test ask afterwards which images a listing opened up. Listings are compared as
 * whole title vectors, so order and filtering are checked together.
 */
#include "media/browse.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/asset_scope.h"
#include "support/temp_home.h"

namespace oxle::media {
namespace {

namespace fs = std::filesystem;

// ASSERT_* returns only from the function it stands in, so a failure here marks the test as failed
// but does not stop the test body.
void touch(const fs::path& p, off_t size = 1) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << p;
  ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: large sizes cost no disk
  ::close(fd);
}

std::vector<std::string> titles(const MediaPage& page) {
  std::vector<std::string> out;
  for (const auto& e : page.items) out.push_back(e.title);
  return out;
}

class MediaBrowseTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // Canonical, because resolved paths come back with links followed and are compared here as plain
  // strings. Members initialise in declaration order, so home must stay above base and base above
  // root.
  fs::path base = fs::canonical(home.root());
  fs::path root = base / "Music";
  host::AssetScope assets;

  void SetUp() override { fs::create_directories(root); }

  std::expected<MediaPage, std::string> browse(std::string_view relative, std::uint64_t offset = 0,
                                               bool descending = false,
                                               std::string_view query = "") {
    auto folder = resolve_beneath(root.string(), relative);
    if (!folder) return std::unexpected(folder.error());
    return browse_folder(&assets, *folder, {relative, offset, descending, query});
  }
};

TEST_F(MediaBrowseTest, MixedFolderInBothDirections) {
  const fs::path dir = root / "mixed";
  fs::create_directories(dir / "Zeta");
  fs::create_directories(dir / "clip.mp4");  // a directory, whatever its name
  for (const char* f : {"alpha.mp3", "Beta.FLAC", "movie.MKV", "photo.jpg", "notes.txt", "README",
                        ".mp3", ".secret.ogg"})
    touch(dir / f);
  // None of the three links is listed, not even the two whose targets exist in this same folder.
  // With notes.txt, README and .mp3 dropped as well, 2 folders and 5 media files make the 7
  // expected below.
  fs::create_symlink(dir / "alpha.mp3", dir / "link.mp3");
  fs::create_directory_symlink(dir / "Zeta", dir / "linked-folder");
  fs::create_symlink(base / "nowhere.mp3", dir / "dangling.mp3");

  auto up = browse("mixed/");
  ASSERT_TRUE(up) << up.error();
  EXPECT_EQ(up->total, 7u);
  // Folders come before files, and case is ignored within each group: clip.mp4 precedes Zeta and
  // alpha.mp3 precedes Beta.FLAC, both of which plain byte order would reverse.
  EXPECT_EQ(titles(*up), (std::vector<std::string>{"clip.mp4", "Zeta", ".secret.ogg", "alpha.mp3",
                                                   "Beta.FLAC", "movie.MKV", "photo.jpg"}));
  std::vector<std::string_view> kinds;
  for (const auto& e : up->items) kinds.push_back(media_kind_text(e.kind));
  EXPECT_EQ(kinds, (std::vector<std::string_view>{"Folder", "Folder", "Audio", "Audio", "Audio",
                                                  "Video", "Photo"}));
  // The request was "mixed/", yet the item path has a single slash, so the trailing one must not
  // be carried over.
  EXPECT_EQ(up->items[1].path, "mixed/Zeta");
  EXPECT_EQ(up->items[3].path, "mixed/alpha.mp3");

  auto down = browse("mixed", 0, true);
  ASSERT_TRUE(down) << down.error();
  // Descending order reverses each group by itself; folders still lead.
  EXPECT_EQ(titles(*down), (std::vector<std::string>{"Zeta", "clip.mp4", "photo.jpg", "movie.MKV",
                                                     "Beta.FLAC", "alpha.mp3", ".secret.ogg"}));

  // Only the page's photo is approved, as itself; audio and video get no artwork here.
  const Json json = page_json(*up);
  EXPECT_EQ(json["items"][6]["artworkPath"], (dir / "photo.jpg").string());
  EXPECT_TRUE(assets.is_allowed((dir / "photo.jpg").string()));
  EXPECT_TRUE(json["items"][3]["artworkPath"].is_null());
  EXPECT_TRUE(json["items"][0]["artworkPath"].is_null());  // an empty folder has none
  EXPECT_EQ(json["total"], 7);
  // Pins the number of fields in an item, so adding or dropping one in page_json shows up here.
  EXPECT_EQ(json["items"][0].size(), 4u);
}

TEST_F(MediaBrowseTest, NamesEqualButForCaseKeepTheListingOrder) {
  for (const char* f : {"b.mp3", "B.mp3", "a.mp3"}) touch(root / f);
  std::vector<std::string> listed;  // the file system's own order
  DIR* d = ::opendir(root.c_str());
  // Only the two names that tie are collected. Their relative order is up to the file system, so
  // it is read rather than assumed.
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] == 'b' || e->d_name[0] == 'B') listed.push_back(e->d_name);
  ::closedir(d);
  auto up = browse("");
  auto down = browse("", 0, true);
  ASSERT_TRUE(up && down);
  EXPECT_EQ(titles(*up), (std::vector<std::string>{"a.mp3", listed[0], listed[1]}));
  // The tied names keep the listing order in this direction too. Sorting upwards and then
  // reversing the result would swap them and fail here.
  EXPECT_EQ(titles(*down), (std::vector<std::string>{listed[0], listed[1], "a.mp3"}));
  EXPECT_EQ(up->items[0].path, "a.mp3");
}

TEST_F(MediaBrowseTest, PagesOfFortyEight) {
  // Starting at 100 keeps the numbers three digits long, so name order equals number order and
  // offset n is track 100 + n.
  for (int i = 0; i < 50; ++i) touch(root / ("track" + std::to_string(100 + i) + ".mp3"));
  struct Case {
    std::uint64_t offset;
    std::size_t items;
    const char* first;
  };
  // An offset need not be a multiple of 48: 47 leaves tracks 147 to 149. At or past the end the
  // page is empty while the total stays 50. UINT64_MAX + 48 wraps round to 47, so a page end found
  // by plain addition would be wrong in the last case.
  const Case cases[] = {{0, 48, "track100.mp3"}, {47, 3, "track147.mp3"}, {48, 2, "track148.mp3"},
                        {49, 1, "track149.mp3"}, {50, 0, nullptr},        {100, 0, nullptr},
                        {UINT64_MAX, 0, nullptr}};
  for (const Case& c : cases) {
    auto page = browse("", c.offset);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->total, 50u) << c.offset;
    ASSERT_EQ(page->items.size(), c.items) << c.offset;
    if (c.first) EXPECT_EQ(page->items[0].title, c.first) << c.offset;
  }
}

TEST_F(MediaBrowseTest, PhotosOutsideThePageAreNotApproved) {
  // The names run from p10 to p59. The first page takes 48 of them, p10 to p57, which makes p58
  // the first photo off the page.
  for (int i = 0; i < 50; ++i) touch(root / ("p" + std::to_string(10 + i) + ".png"));
  ASSERT_TRUE(browse(""));
  EXPECT_TRUE(assets.is_allowed((root / "p57.png").string()));
  EXPECT_FALSE(assets.is_allowed((root / "p58.png").string()));
}

TEST_F(MediaBrowseTest, EntryLimitCountsEveryEntry) {
  // Unsupported files and links count as much as media files.
  fs::create_symlink(base / "x", root / "link.mp3");
  touch(root / "one.mp3");
  // The link, one.mp3 and these 19,998 files make exactly 20,000 entries, which still list. The
  // file added afterwards makes 20,001 and the whole request fails, although there is still only
  // one media file.
  for (int i = 0; i < 19'998; ++i) touch(root / ("n" + std::to_string(i)));
  auto full = browse("");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->total, 1u);
  touch(root / "last.txt");
  auto over = browse("");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Folder is too large. Choose a smaller Media folder.");
}

TEST_F(MediaBrowseTest, QueryMatchesUnicodeLowerCase) {
  fs::create_directories(root / "Beats");
  for (const char* f : {"My BEAT.mp3", "offbeat.flac", "quiet.mp3", "\xC3\x89t\xC3\xA9.ogg"})
    touch(root / f);
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  };
  // The second query has a capital É (C3 89) at both ends and still finds the name that ends in é
  // (C3 A9), so folding must go beyond ASCII. Folders are filtered by the query like files, and
  // total counts the matches, not the folder's entries.
  const Case cases[] = {
      {"BEAT", {"Beats", "My BEAT.mp3", "offbeat.flac"}},
      {"\xC3\x89T\xC3\x89", {"\xC3\x89t\xC3\xA9.ogg"}},
      {"", {"Beats", "My BEAT.mp3", "offbeat.flac", "quiet.mp3", "\xC3\x89t\xC3\xA9.ogg"}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    auto page = browse("", 0, false, c.query);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(titles(*page), c.titles) << c.query;
    EXPECT_EQ(page->total, c.titles.size()) << c.query;
  }
}

TEST_F(MediaBrowseTest, InvalidNamesBecomeText) {
  touch(root / "bad\xFFname.mp3");
  auto page = browse("");
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->items.size(), 1u);
  // The lone byte 0xFF is not valid UTF-8 and turns into U+FFFD (EF BF BD), so the title can be
  // written out as JSON.
  EXPECT_EQ(page->items[0].title, "bad\xEF\xBF\xBDname.mp3");
  EXPECT_NO_THROW((void)page_json(*page).dump());
}

TEST_F(MediaBrowseTest, AFileIsNotAFolderToList) {
  touch(root / "song.mp3");
  // resolve_beneath accepts files as well as folders, so this refusal comes from browse_folder,
  // with the text for ENOTDIR.
  auto page = browse("song.mp3");
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), "Not a directory (os error 20)");
}

TEST_F(MediaBrowseTest, FolderArtworkChoice) {
  struct Image {
    const char* name;
    off_t size = 1;
  };
  struct Case {
    const char* label;
    std::vector<Image> files;
    const char* chosen;  // nullptr: none
  };
  constexpr off_t kLimit = 12 * 1024 * 1024;
  // A known stem outweighs the extension: poster.webp beats Folder.JPG. The extension decides only
  // between equal known stems, as with poster.png and POSTER.jpg. Size is checked per candidate,
  // so an oversized poster gives way to the next image instead of ending the search. In the last
  // row .jpg is a name without an extension and does not count as an image.
  const std::vector<Case> cases = {
      {"named stems first", {{"cover.png"}, {"Folder.JPG"}, {"poster.webp"}}, "poster.webp"},
      {"otherwise by name", {{"b.png"}, {"A.jpg"}}, "A.jpg"},
      {"too large is passed over", {{"poster.jpg", 13 << 20}, {"folder.png"}}, "folder.png"},
      {"12 MiB exactly is fine", {{"poster.jpg", kLimit}, {"folder.png"}}, "poster.jpg"},
      {"one byte more is not", {{"poster.jpg", kLimit + 1}, {"folder.png"}}, "folder.png"},
      {"extension rank within a stem", {{"poster.png"}, {"POSTER.jpg"}}, "POSTER.jpg"},
      {"folder before default", {{"default.gif"}, {"folder.bmp"}}, "folder.bmp"},
      {"no extension rank for other stems", {{"zz.jpg"}, {"aa.ico"}}, "aa.ico"},
      {"case-equal names by bytes", {{"a.PNG"}, {"A.png"}}, "A.png"},
      {"no images", {{"song.mp3"}, {"notes.txt"}, {".jpg"}}, nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path dir = root / ("case" + std::to_string(i));
    fs::create_directories(dir);
    for (const Image& img : cases[i].files) touch(dir / img.name, img.size);
    auto found = folder_artwork(dir.string());
    if (!cases[i].chosen) {
      // The message dereferences found, which is fine because it is evaluated only when the
      // expectation fails, that is, when found holds a value.
      EXPECT_FALSE(found) << cases[i].label << ": " << *found;
    } else {
      ASSERT_TRUE(found) << cases[i].label;
      EXPECT_EQ(*found, (dir / cases[i].chosen).string()) << cases[i].label;
    }
  }
}

TEST_F(MediaBrowseTest, ArtworkSkipsLinksAndFoldersAndIsApprovedThroughTheListing) {
  const fs::path album = root / "Album";
  fs::create_directories(album / "poster.jpg");  // a folder, not an image
  touch(base / "private.jpg");
  // By stem, both poster.jpg and folder.jpg would beat zz.png. It is chosen only because a folder
  // and a link are not taken as images, and the link's target must stay unapproved too.
  fs::create_symlink(base / "private.jpg", album / "folder.jpg");
  touch(album / "zz.png");
  auto page = browse("");
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].artwork_path, (album / "zz.png").string());
  EXPECT_TRUE(assets.is_allowed((album / "zz.png").string()));
  EXPECT_FALSE(assets.is_allowed((base / "private.jpg").string()));
}

}  // namespace
}  // namespace oxle::media
