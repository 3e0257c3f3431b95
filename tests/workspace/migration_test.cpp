/*
 * Plants old application folders on the Desktop of a temporary home, calls workspace_root, and
 * checks what arrives under the config and data folders. That call migrates before it returns, so
 * documents, settings and the marker can be inspected straight afterwards. A successful migration
 * leaves the marker behind, and tests that want another pass delete it first. The copy hooks
 * outlive the call they are set for, so they are cleared right after it. The final test checks how
 * the Desktop itself is located.
 */
#include "workspace/migration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system_paths.h"
#include "storage/fake_system_paths.h"
#include "storage/stores.h"
#include "support/fake_services.h"
#include "support/temp_home.h"
#include "workspace/workspace.h"

namespace oxle::workspace {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Members initialise in declaration order, so home has to stay above desktop, config and data,
// which are built from it.
class Migration : public ::testing::Test {
 protected:
  test::TempHome home;
  test::FakeSystemPaths paths;
  fs::path desktop = home.root() / "Desktop";
  fs::path config = home.config_home() / "app.velmoran.oxle";
  fs::path data = config / "data";

  // The presence of core/settings.json is what makes a folder count as legacy. The default "{}"
  // offers nothing to merge, so tests about copying leave settings out of the picture.
  void legacy(const fs::path& folder, const std::string& settings = "{}") {
    write_text(folder / "core" / "settings.json", settings);
  }
  Json marker() { return Json::parse(read_text(config / "legacy-desktop-migration-v1.json")); }
};

TEST_F(Migration, TakesTheDesktopFolderFirstThenTheNewestYearFolder) {
  legacy(desktop / "2024" / "oxle");
  legacy(desktop / "2025" / "oxle");
  write_text(desktop / "2025" / "oxle" / "todos" / "todos.json", "[]");
  // Five digits are not a year. The name sorts after 2025, so a loose match on names could prefer
  // it; it also holds no settings.json.
  fs::create_directories(desktop / "20255" / "oxle");
  ASSERT_TRUE(workspace_root());
  EXPECT_EQ(marker(), (Json{{"source", (desktop / "2025" / "oxle").string()}, {"version", 1}}));
  // Comparing the raw text pins the compact form and the key order, which the parsed comparison
  // above cannot see.
  EXPECT_EQ(read_text(config / "legacy-desktop-migration-v1.json"),
            R"({"source":")" + (desktop / "2025" / "oxle").string() + R"(","version":1})");
  EXPECT_EQ(read_text(data / "todos" / "todos.json"), "[]");

  // Without the marker the next call migrates again. Now Desktop/oxle exists as well and wins over
  // both year folders.
  fs::remove(config / "legacy-desktop-migration-v1.json");
  legacy(desktop / "oxle");
  ASSERT_TRUE(workspace_root());
  EXPECT_EQ(marker()["source"], (desktop / "oxle").string());
}

TEST_F(Migration, NothingFoundMeansNoMarkerSoALaterLegacyFolderStillMigrates) {
  fs::create_directories(desktop / "oxle" / "core");  // no settings.json: not a legacy folder
  ASSERT_TRUE(workspace_root());
  EXPECT_FALSE(fs::exists(config / "legacy-desktop-migration-v1.json"));
  // The earlier call succeeded but recorded nothing, so this folder is still picked up by the next
  // one.
  legacy(desktop / "oxle");
  ASSERT_TRUE(workspace_root());
  EXPECT_TRUE(fs::exists(config / "legacy-desktop-migration-v1.json"));
}

TEST_F(Migration, CopiesWithoutOverwritingKeepsOnlyListedExtensionsAndSkipsLinks) {
  const auto old = desktop / "oxle";
  legacy(old);
  write_text(old / "todos" / "todos.json", R"(["legacy"])");
  write_text(old / "links" / "links.json", R"(["legacy links"])");
  // The same document exists on both sides, so the current one must survive, while links.json has
  // no counterpart and is copied.
  write_text(data / "todos" / "todos.json", R"(["current"])");
  write_text(old / "notes" / "a.md", "a");
  // The upper-case extension shows that matching ignores case, and the copy keeps the name as
  // spelled.
  write_text(old / "notes" / "deep" / "b.TXT", "b");
  write_text(old / "notes" / "c.pdf", "c");
  // std::filesystem treats a leading dot as part of the stem, so ".md" has an empty extension and
  // matches no listed one.
  write_text(old / "notes" / ".md", "dotfile");
  write_text(old / "icons" / "pack" / "i.SVG", "<svg/>");
  write_text(old / "icons" / "i.exe", "x");
  write_text(home.root() / "secret.md", "private");
  // The link's own name ends in a listed extension, so it has to be refused for being a link.
  fs::create_symlink(home.root() / "secret.md", old / "notes" / "link.md");
  // This link points at an ancestor of the old folder. Following it would reach secret.md and lead
  // back into the Desktop.
  fs::create_directory_symlink(home.root(), old / "notes" / "home");

  ASSERT_TRUE(workspace_root());
  EXPECT_EQ(read_text(data / "todos" / "todos.json"), R"(["current"])");
  EXPECT_EQ(read_text(data / "links" / "links.json"), R"(["legacy links"])");
  EXPECT_EQ(read_text(data / "notes" / "a.md"), "a");
  EXPECT_EQ(read_text(data / "notes" / "deep" / "b.TXT"), "b");
  EXPECT_EQ(read_text(data / "icons" / "pack" / "i.SVG"), "<svg/>");
  // symlink_status looks at the entry itself. A copied link with a missing target would pass a
  // plain exists check unnoticed.
  for (const char* absent :
       {"notes/c.pdf", "notes/.md", "icons/i.exe", "notes/link.md", "notes/home"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / absent))) << absent;
}

TEST_F(Migration, MergesThemeAndIconOverridesIntoTheSettingsStore) {
  const auto old = desktop / "oxle";
  write_text(old / "icons" / "pack" / "star.png", "png");
  // Four overrides take four routes. "music" differs from the real folder in case, yet is
  // rewritten to the copied icon. "missing" names no file and is dropped. "escape" climbs from
  // oxle/icons to Desktop/secret.png, outside the old folder, and is dropped. "kept" already has a
  // current value, which stays.
  legacy(old, Json{{"theme", "light"},
                   {"libraryIconOverrides",
                    {{"music", (old / "Icons" / "pack" / "star.png").string()},
                     {"missing", (old / "icons" / "gone.png").string()},
                     {"escape", (old / "icons" / ".." / ".." / "secret.png").string()},
                     {"kept", (old / "icons" / "pack" / "star.png").string()}}}}
                  .dump());
  write_text(home.root() / "own.png", "mine");
  // A current theme of "system" gives way to the legacy "light", while zoom, absent from the old
  // settings, is carried through. Saving with indentation makes the compact result below proof of
  // a rewrite.
  ASSERT_TRUE(storage::save_app_config(
      "settings.json",
      Json{{"theme", "system"},
           {"zoom", 1},
           {"libraryIconOverrides", {{"kept", (home.root() / "own.png").string()}}}}
          .dump(2)));
  ASSERT_TRUE(workspace_root());
  // canonical throws on a missing path, so this must follow the call that creates the data folder.
  const auto canonical_data = fs::canonical(data);
  const Json expected = {{"theme", "light"},
                         {"zoom", 1},
                         {"libraryIconOverrides",
                          {{"kept", (home.root() / "own.png").string()},
                           {"music", (canonical_data / "icons" / "pack" / "star.png").string()}}}};
  EXPECT_EQ(read_text(config / "settings.json"), expected.dump()) << "compact, keys in order";
}

TEST_F(Migration, KeepsADarkThemeAndLeavesNonObjectSettingsAlone) {
  legacy(desktop / "oxle", R"({"theme":"light"})");
  // Unlike "system" in the previous test, "dark" is not replaced by the legacy "light".
  ASSERT_TRUE(storage::save_app_config("settings.json", R"({"theme":"dark"})"));
  ASSERT_TRUE(workspace_root());
  EXPECT_EQ(read_text(config / "settings.json"), R"({"theme":"dark"})");

  fs::remove(config / "legacy-desktop-migration-v1.json");
  // An array has no keys to merge into, so the text must come back unchanged and the call still
  // succeeds.
  ASSERT_TRUE(storage::save_app_config("settings.json", "[1]"));
  ASSERT_TRUE(workspace_root());
  EXPECT_EQ(read_text(config / "settings.json"), "[1]");
}

TEST_F(Migration, AFailingStepFailsEveryWorkspaceCallAndWritesNoMarker) {
  legacy(desktop / "oxle");
  write_text(desktop / "oxle" / "links" / "links.json", "[]");
  fs::create_directories(data);
  // A plain file named links blocks the folder that links.json needs, so the copy stops with the
  // system's "not a directory" error.
  write_text(data / "links", "a file where the folder should be");
  auto r = workspace_root();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  test::FakeHost host;
  EXPECT_EQ(host.call("workspace_read", {{"subPath", "todos"}, {"filename", "todos.json"}}),
            fail("Not a directory (os error 20)"));
  EXPECT_FALSE(fs::exists(config / "legacy-desktop-migration-v1.json"));
  // Clearing the obstacle is enough: the failure is not remembered, and the missing marker lets
  // the next call try again.
  fs::remove(data / "links");
  EXPECT_TRUE(workspace_root());
}

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator promises no order, so sorting is what makes the exact list comparisons
  // below stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Migration, ACopyCutOffMidwayLeavesNothingAndTheNextCallCopiesItWhole) {
  legacy(desktop / "oxle");
  // The document is 204800 bytes and copying fails after 65536, so a partial file would hold the
  // opening bracket but not the closing one.
  std::string big(200 * 1024, 'x');
  big.front() = '[';
  big.back() = ']';
  write_text(desktop / "oxle" / "todos" / "todos.json", big);
  fs::create_directories(data / "todos");
  // Another call's temporary, cut off: it is neither the document nor in the way.
  write_text(data / "todos" / ".oxle-migration-0123456789ab.tmp", "[");

  testing::fail_copies_after(64 * 1024);
  auto failed = workspace_root();
  // Cleared before the assertion, because a failing ASSERT leaves the test and would keep the
  // limit on for later ones.
  testing::fail_copies_after(std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Input/output error (os error 5)");
  // The failed call removes its own temporary but leaves the one it did not create.
  EXPECT_EQ(names_in(data / "todos"), std::vector<std::string>{".oxle-migration-0123456789ab.tmp"});
  EXPECT_FALSE(fs::exists(config / "legacy-desktop-migration-v1.json"));

  ASSERT_TRUE(workspace_root());
  EXPECT_EQ(read_text(data / "todos" / "todos.json"), big);
  EXPECT_EQ(names_in(data / "todos"),
            (std::vector<std::string>{".oxle-migration-0123456789ab.tmp", "todos.json"}));
  // The mode of any file the program creates, not a temporary's owner-only one.
  EXPECT_EQ(fs::status(data / "todos" / "todos.json").permissions(),
            fs::status(desktop / "oxle" / "todos" / "todos.json").permissions());
}

TEST_F(Migration, ADocumentThatAppearsWhileCopyingWins) {
  legacy(desktop / "oxle");
  write_text(desktop / "oxle" / "todos" / "todos.json", R"(["legacy"])");
  // The hook runs once the copy is ready but not yet in place, and writes the destination itself,
  // as a save at that moment would.
  testing::before_copy_moves([&](const fs::path& destination) {
    if (destination.filename() == "todos.json") write_text(destination, R"(["saved meanwhile"])");
  });
  auto done = workspace_root();
  testing::before_copy_moves(nullptr);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_text(data / "todos" / "todos.json"), R"(["saved meanwhile"])");
  // The losing copy's temporary must be gone too.
  EXPECT_EQ(names_in(data / "todos"), std::vector<std::string>{"todos.json"});
}

TEST_F(Migration, TheDesktopComesFromTheUserDirsFile) {
  write_text(
      home.config_home() / "user-dirs.dirs",
      "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  // The comment and the documents entry are passed over, and $HOME expands to the temporary home.
  // The later checks rewrite or remove the file and see the change at once, so the answer is not
  // cached.
  EXPECT_EQ(platform::linux_system_paths().desktop_dir(), home.root() / "Schreibtisch");
  write_text(home.config_home() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
  EXPECT_EQ(platform::linux_system_paths().desktop_dir(), fs::path("/srv/desk"));
  fs::remove(home.config_home() / "user-dirs.dirs");
  EXPECT_EQ(platform::linux_system_paths().desktop_dir(), home.root() / "Desktop");
}

}  // namespace
}  // namespace oxle::workspace
