/*
 * Checks how a relative note path is judged and which folder it ends up in. The first two tests
 * feed path strings to the segment validator alone. The rest send notes commands through the fake
 * host and compare the reply with the files on disk, covering @ references to approved folders,
 * plain paths, missing folders and symbolic links. Refusals are matched by their exact message, so
 * the order in which the rules apply is part of what is tested.
 */
#include "notes/paths.h"

#include <gtest/gtest.h>

#include "notes_fixture.h"

namespace oxle::test {
namespace {

// These strings live for the whole run, which lets each Case below hold a reference to its
// expected message.
const std::string kStay(notes::kStayInside);
const std::string kName(notes::kWindowsName);
const std::string kLinks(notes::kNoLinks);

TEST(NotePathSegments, RefusesEscapesRootsAndWindowsInvalidNames) {
  struct Case {
    const char* path;
    const std::string& message;
  };
  // One letter before a colon counts as a drive, so a:b.md is an escape, while ab:c.md is a bad
  // name. Device names match in any letter case, in any segment and by the part before the first
  // dot, as aux.tar.gz and dir/nul show. A trailing dot or space is refused in folder segments
  // too.
  const Case cases[] = {
      {"a/../b.md", kStay}, {"./a.md", kStay},       {"a/./b.md", kStay},
      {"..", kStay},        {"..\\a.md", kStay},     {"a\\..\\..\\b.md", kStay},
      {"C:x.md", kStay},    {"c:\\x.md", kStay},     {"a:b.md", kStay},
      {"\\a.md", kStay},    {"/etc/passwd", kStay},  {"\\\\server\\share\\a.md", kStay},
      {"a?b/../c", kStay},  // escapes are judged before names
      {"con.txt", kName},   {"Lpt9", kName},         {"aux.tar.gz", kName},
      {"dir/nul", kName},   {"PRN", kName},          {"COM1.md", kName},
      {"a.", kName},        {"a ", kName},           {"dir./a.md", kName},
      {"a?b.md", kName},    {"a<b.md", kName},       {"a>b.md", kName},
      {"ab:c.md", kName},   {"x|y.md", kName},       {"x*y.md", kName},
      {"q\"q.md", kName},   {"tab\there.md", kName}, {"nl\n.md", kName},
  };
  for (const auto& c : cases) {
    auto result = notes::validate_note_path_segments(c.path);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.message) << c.path;
  }
}

TEST(NotePathSegments, AcceptsPlainNamesAndSplitsOnBothSeparators) {
  using Parts = std::vector<std::string>;
  // Near misses of the device names must pass: com0, LPT0, com10 and console. A leading space is
  // allowed, unlike a trailing one. Empty segments are dropped, so a//b/ gives a and b, and an
  // empty path gives no segments rather than an error.
  const std::pair<const char*, Parts> cases[] = {
      {"com0.md", {"com0.md"}},
      {"console.md", {"console.md"}},
      {".gitignore", {".gitignore"}},
      {"LPT0.txt", {"LPT0.txt"}},
      {"com10.md", {"com10.md"}},
      {" lead.md", {" lead.md"}},
      {"a/b\\c.md", {"a", "b", "c.md"}},
      {"a//b/", {"a", "b"}},
      {"", {}},
      {"\xC3\xBCn\xC3\xAF.md", {"\xC3\xBCn\xC3\xAF.md"}},
  };
  for (const auto& [path, parts] : cases) {
    auto result = notes::validate_note_path_segments(path);
    ASSERT_TRUE(result.has_value()) << path << ": " << result.error();
    EXPECT_EQ(*result, parts) << path;
  }
  // A colon after a digit makes no drive; the name is then refused for its colon.
  EXPECT_EQ(notes::validate_note_path_segments("1:x").error(), kName);
}

TEST_F(NotesTest, FolderReferencesNameApprovedFoldersById) {
  const auto ref = approve(home.root() / "Elsewhere", "notes-7");
  // Both folders get a file of the same name with different text, so the content read back tells
  // which folder was used.
  test::write_text(home.root() / "Elsewhere" / "in.md", "approved");
  test::write_text(managed() / "in.md", "managed");

  EXPECT_EQ(call("notes_read", {{"relativePath", ref + "/in.md"}}).value(), "approved");
  EXPECT_EQ(call("notes_read", {{"relativePath", "in.md"}}).value(), "managed");
  // Only a forward slash ends the id, so this names the id "notes-7\in.md".
  for (const char* path : {"@notes-1/a.md", "@notes-7\\in.md", "@", "@/in.md", "@notes-7x/in.md"}) {
    // The id must match in full: notes-7x does not fall back to notes-7, and an empty id is as
    // unknown as one without a grant.
    EXPECT_EQ(error_of("notes_read", {{"relativePath", path}}), "Unknown Notes folder reference")
        << path;
  }
  // The reference alone is the folder itself.
  auto listed = call("notes_list", {{"relativePath", ref}});
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(listed->size(), 1u);
  // The rest of an @ path is judged like any other.
  EXPECT_EQ(error_of("notes_read", {{"relativePath", ref + "/../in.md"}}), kStay);
  // The first slash ends the id, which leaves /etc/passwd. Its leading slash makes it a rooted
  // path, whereas a doubled slash inside a path is merely dropped.
  EXPECT_EQ(error_of("notes_read", {{"relativePath", ref + "//etc/passwd"}}), kStay);
}

TEST_F(NotesTest, PathsWithoutReferenceUseTheManagedFolderWhileAnotherIsActive) {
  const fs::path other = home.root() / "Other";
  approve(other, "notes-5");
  auto locations = notes::load_notes_locations();
  // The active folder does not redirect plain paths. To write there, a caller has to put the
  // reference in front of the path.
  locations->active = "notes-5";
  ASSERT_TRUE(notes::save_notes_locations(*locations));

  ASSERT_TRUE(call("notes_write", {{"relativePath", "plain.md"}, {"content", "x"}}));
  EXPECT_EQ(test::read_text(managed() / "plain.md"), "x");
  EXPECT_FALSE(fs::exists(other / "plain.md"));
}

TEST_F(NotesTest, MissingApprovedFolderIsUnavailable) {
  const fs::path gone = home.root() / "Gone";
  const auto ref = approve(gone, "notes-9");
  // Removal must follow approve(), which takes the canonical path of an existing folder and stores
  // it in the grant.
  fs::remove(gone);
  EXPECT_EQ(error_of("notes_list", {{"relativePath", ref}}),
            "Notes folder is unavailable: No such file or directory (os error 2)");
}

TEST_F(NotesTest, LinksInsideANotesFolderAreRefusedForEveryUseAndCreateNothing) {
  const fs::path outside = home.root() / "outside";
  test::write_text(outside / "secret.md", "secret");
  test::write_text(outside / "sub" / "deep.md", "deep");
  fs::create_directories(managed());
  fs::create_directory_symlink(outside, managed() / "link");
  fs::create_symlink(outside / "secret.md", managed() / "file.md");
  // Both trees are recorded, because the directory iterator does not descend into links by default
  // and a file made behind the link would not show in the managed tree.
  const auto before_outside = tree(outside);
  const auto before_managed = tree(managed());

  struct Use {
    const char* command;
    const char* path;
  };
  // The link is refused wherever it stands: as a parent, as the last segment, or above a file that
  // does not exist. For link/missing.md the answer must be the link message, not a missing file,
  // and link/x/y/new.md must not leave x or y behind.
  const Use uses[] = {
      {"notes_read", "link/secret.md"},   {"notes_read", "link/missing.md"},
      {"notes_read", "file.md"},          {"notes_list", "link"},
      {"notes_list", "link/sub"},         {"notes_write", "link/new.md"},
      {"notes_write", "link/x/y/new.md"}, {"notes_write", "file.md"},
      {"notes_create_dir", "link/made"},  {"notes_remove", "link/secret.md"},
      {"notes_remove", "link"},           {"notes_open_external", "link/secret.md"},
  };
  for (const auto& use : uses) {
    // Each command gets the same arguments. If a write went through the link, secret.md would then
    // read "overwritten".
    Json args = {{"relativePath", use.path}, {"content", "overwritten"}};
    EXPECT_EQ(error_of(use.command, args), kLinks) << use.command << " " << use.path;
  }
  EXPECT_EQ(tree(outside), before_outside);
  EXPECT_EQ(tree(managed()), before_managed);
  // Equal trees prove only that the names are unchanged, so the content is compared as well.
  EXPECT_EQ(test::read_text(outside / "secret.md"), "secret");
  EXPECT_TRUE(host.launcher.spawned.empty());
  EXPECT_TRUE(host.launcher.opened.empty());
}

TEST_F(NotesTest, ApprovedFolderReachedThroughALinkIsUsedByItsCanonicalPath) {
  // The grant may have been approved through a link; its canonical target is the root, so paths
  // inside it are not refused for the link above the root.
  const fs::path real = home.root() / "real";
  fs::create_directories(real);
  fs::create_directory_symlink(real, home.root() / "alias");
  auto locations = notes::load_notes_locations();
  // The grant is added by hand because approve() would store the canonical path and the link would
  // never reach the file.
  locations->roots.push_back({"notes-3", (home.root() / "alias").string()});
  ASSERT_TRUE(notes::save_notes_locations(*locations));
  ASSERT_TRUE(call("notes_write", {{"relativePath", "@notes-3/a.md"}, {"content", "via alias"}}));
  EXPECT_EQ(test::read_text(real / "a.md"), "via alias");
}

}  // namespace
}  // namespace oxle::test
