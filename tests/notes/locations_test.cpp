/*
 * Checks the text form of the notes locations and how the notes commands behave when that file, or
 * the folders it names, are in various states. The first two tests call the serializer and parser
 * directly. The others use the fixture: they lay out folders and grants in a temporary home, then
 * send a command by name to the fake host. Steps pass state through the disk, so a test saves the
 * locations or overwrites the file before the command that should see it.
 */
#include "notes/locations.h"

#include <gtest/gtest.h>

#include "notes_fixture.h"

namespace oxle::test {
namespace {

TEST(NotesLocationsFormat, WritesCompactJsonInTheFileOrder) {
  notes::NotesLocations locations;
  locations.active = "notes-2";
  locations.roots = {{"notes-1", "/a"}, {"notes-2", "/b \xC3\xA9"}};
  EXPECT_EQ(notes::serialize_notes_locations(locations),
            "{\"active\":\"notes-2\",\"roots\":[{\"id\":\"notes-1\",\"path\":\"/a\"},"
            "{\"id\":\"notes-2\",\"path\":\"/b \xC3\xA9\"}],\"editor\":null}");
  // Unset optionals are written as null rather than left out, so the three keys are present even
  // for an empty value.
  EXPECT_EQ(notes::serialize_notes_locations({}), "{\"active\":null,\"roots\":[],\"editor\":null}");
  auto back = notes::parse_notes_locations(notes::serialize_notes_locations(locations));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, locations);
}

TEST(NotesLocationsFormat, ReadsStrictly) {
  // Each text is well-formed JSON, so the refusals concern its shape. Messages are compared whole,
  // including the backquotes and the found value, as in integer `5`.
  const std::pair<const char*, const char*> refused[] = {
      {"{\"active\":null}", "missing field `roots`"},
      {"{\"roots\":[],\"roots\":[]}", "duplicate field `roots`"},
      {"{\"roots\":[{\"id\":\"a\",\"id\":\"b\",\"path\":\"/p\"}]}", "duplicate field `id`"},
      {"{\"roots\":[{\"id\":\"a\"}]}", "missing field `path`"},
      {"{\"roots\":[{\"path\":\"/p\"}]}", "missing field `id`"},
      {"{\"roots\":{}}", "invalid type: map, expected a sequence"},
      {"{\"roots\":[],\"active\":5}", "invalid type: integer `5`, expected a string"},
      {"[]", "invalid type: sequence, expected struct NotesLocations"},
  };
  for (const auto& [text, message] : refused) {
    auto result = notes::parse_notes_locations(text);
    // Stops the test on an unexpected success, because error() may not be called on a result that
    // holds a value.
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error(), message) << text;
  }
  // Cut-off JSON must fail too, but its wording is left open.
  EXPECT_FALSE(notes::parse_notes_locations("{\"roots\":[").has_value());

  // Only roots: the managed folder and no editor. Unknown keys and leading marks are fine.
  auto minimal = notes::parse_notes_locations("\xEF\xBB\xBF\xEF\xBB\xBF{\"roots\":[],\"x\":1}");
  ASSERT_TRUE(minimal.has_value()) << minimal.error();
  // Absent active and editor keys give the same value as a default-constructed one, so roots is
  // the one required key at the top level.
  EXPECT_EQ(*minimal, notes::NotesLocations{});
  // The same key in two different grants is no duplicate.
  auto two = notes::parse_notes_locations(
      "{\"roots\":[{\"id\":\"a\",\"path\":\"/a\"},{\"id\":\"b\",\"path\":\"/"
      "b\"}],\"editor\":null}");
  ASSERT_TRUE(two.has_value()) << two.error();
  EXPECT_EQ(two->roots.size(), 2u);
}

TEST_F(NotesTest, ContextOfTheManagedAndOfAnApprovedFolder) {
  auto managed_context = call("notes_context");
  ASSERT_TRUE(managed_context.has_value()) << managed_context.error();
  // The managed folder has an empty reference. The command has to run first, since this test does
  // not create the folder and fs::canonical throws on a missing path.
  EXPECT_EQ(
      *managed_context,
      (Json{{"path", fs::canonical(managed()).string()}, {"reference", ""}, {"editor", nullptr}}));
  EXPECT_EQ(call("get_notes_root").value(), fs::canonical(managed()).string());

  approve(home.root() / "Mine", "notes-4");
  auto locations = notes::load_notes_locations();
  // A grant alone selects nothing; active must name its id. The reply then shows the id with an @
  // in front, notes-4 becoming @notes-4.
  locations->active = "notes-4";
  locations->editor = "/usr/bin/vi";
  ASSERT_TRUE(notes::save_notes_locations(*locations));
  EXPECT_EQ(call("notes_context").value(),
            (Json{{"path", fs::canonical(home.root() / "Mine").string()},
                  {"reference", "@notes-4"},
                  {"editor", "/usr/bin/vi"}}));

  ASSERT_TRUE(call("open_notes_folder").has_value());
  // The launcher receives the real path of the active folder, not its @ reference.
  EXPECT_EQ(host.launcher.opened,
            std::vector<std::string>{fs::canonical(home.root() / "Mine").string()});
}

TEST_F(NotesTest, BrokenSelectionsFailUntilTheManagedFolderIsChosen) {
  const fs::path gone = home.root() / "Gone";
  approve(gone, "notes-8");
  auto locations = notes::load_notes_locations();
  locations->active = "notes-8";
  locations->editor = "/usr/bin/vi";
  ASSERT_TRUE(notes::save_notes_locations(*locations));
  // The folder is removed after approve(), which creates it and needs it to exist for its
  // canonical path.
  fs::remove(gone);
  EXPECT_EQ(error_of("notes_context", {}),
            "Notes folder is unavailable: No such file or directory (os error 2)");

  // Going back to the managed folder must work while the selected folder is missing, otherwise the
  // user could not leave the broken state.
  auto back = call("notes_use_managed");
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ((*back)["reference"], "");
  // Grants and the editor are kept; the file is compact and in the file order.
  EXPECT_EQ(test::read_text(locations_file()),
            "{\"active\":null,\"roots\":[{\"id\":\"notes-8\",\"path\":\"" +
                locations->roots[0].path + "\"}],\"editor\":\"/usr/bin/vi\"}");

  // An active id without a matching grant is an error of its own and does not fall back to the
  // managed folder.
  test::write_text(locations_file(), "{\"active\":\"notes-404\",\"roots\":[]}");
  EXPECT_EQ(error_of("notes_context", {}), "Notes folder selection is invalid");
  test::write_text(locations_file(), "{\"active\":null}");
  EXPECT_EQ(error_of("notes_context", {}), "missing field `roots`");
  // A plain path also fails on a broken locations file, although it needs no grant, and the
  // parser's message comes through unchanged.
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "a.md"}}), "missing field `roots`");
}

TEST_F(NotesTest, LegacyFolderBecomesTheManagedFolderWhenThereIsNone) {
  test::write_text(config() / "notes" / "old.md", "old");
  ASSERT_TRUE(call("notes_context").has_value());
  EXPECT_FALSE(exists_no_follow(config() / "notes"));
  // With no managed folder in the way, the old folder's content lands directly at its top, without
  // an import subfolder.
  EXPECT_EQ(test::read_text(managed() / "old.md"), "old");
}

TEST_F(NotesTest, LegacyFolderIsImportedIntoAnExistingManagedFolder) {
  test::write_text(managed() / "current.md", "current");
  test::write_text(config() / "notes" / "old.md", "old");
  // Any note operation runs the move, here a read.
  EXPECT_EQ(call("notes_read", {{"relativePath", "current.md"}}).value(), "current");
  // The check uses lstat, so even a dangling link left at the old place would count as still
  // existing.
  EXPECT_FALSE(exists_no_follow(config() / "notes"));
  EXPECT_EQ(test::read_text(managed() / "Imported legacy notes" / "old.md"), "old");
  EXPECT_EQ(test::read_text(managed() / "current.md"), "current");
}

TEST_F(NotesTest, LegacyFolderNeedsManualMigrationWhenBothTargetsExist) {
  test::write_text(managed() / "Imported legacy notes" / "first.md", "first");
  test::write_text(config() / "notes" / "old.md", "old");
  const std::string message =
      "Legacy Oxle notes require manual migration to avoid overwriting existing notes";
  EXPECT_EQ(error_of("notes_context", {}), message);
  // Writes are refused like reads while the conflict stands. The tree comparison below would show
  // an n.md created in spite of the error.
  EXPECT_EQ(error_of("notes_write", {{"relativePath", "n.md"}, {"content", "x"}}), message);
  EXPECT_EQ(test::read_text(config() / "notes" / "old.md"), "old");
  EXPECT_EQ(tree(managed()),
            (std::vector<std::string>{"Imported legacy notes", "Imported legacy notes/first.md"}));
  // Once the user has moved it away, notes work again.
  fs::rename(config() / "notes", home.root() / "moved-away");
  EXPECT_TRUE(call("notes_context").has_value());
}

}  // namespace
}  // namespace oxle::test
