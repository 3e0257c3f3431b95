/*
 * Checks how the Steam folder is found and how its installed apps are listed. The fixture lays out
 * candidate folders in a temporary home, and locate_steam_dir picks one of them. From that folder
 * steam_library_paths reads libraryfolders.vdf, library_apps takes app ids from manifest file
 * names, and installed_apps joins both into a map from id to optional name. A broken library list
 * fails the whole listing, while a broken manifest or an absent library only drops its own apps.
 */
#include "steam_locator/locator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "support/steam_fixture.h"
#include "support/temp_home.h"

namespace oxle::steam {
namespace {

namespace fs = std::filesystem;

class SteamLocatorTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // Canonical because results are compared as text: the locator resolves links, so a link in the
  // temporary path itself would make equal folders look different.
  fs::path base = fs::canonical(home.root());

  fs::path native() const { return base / ".local/share/Steam"; }
  fs::path flatpak() const { return base / ".var/app/com.valvesoftware.Steam/.local/share/Steam"; }
  // Writes a list that names the folder as its own only library, which marks it as an active
  // install for the locator.
  fs::path with_library_list(const fs::path& dir) const {
    test::write_library_folders(dir, {dir});
    return dir;
  }
};

TEST_F(SteamLocatorTest, NoSteamFolderIsNotFound) { EXPECT_FALSE(locate_steam_dir()); }

// A folder with a library list wins over an earlier one without it. Only when no folder has a list
// does the plain search order decide.
TEST_F(SteamLocatorTest, TakesTheFirstFolderWithALibraryListElseTheFirstFolder) {
  // A leftover native folder without a library list and an active Flatpak install.
  fs::create_directories(native() / "logs");
  with_library_list(flatpak());
  auto found = locate_steam_dir();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, flatpak().string());
  EXPECT_EQ(found->install, SteamInstall::Flatpak);

  // Once the native folder holds a library list it comes first.
  with_library_list(native());
  found = locate_steam_dir();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, native().string());
  EXPECT_EQ(found->install, SteamInstall::Native);

  // A fresh install with no list yet: the first existing folder.
  fs::remove_all(base / ".local");
  // Both trees are removed so that no folder with a list is left to win.
  fs::remove_all(base / ".var");
  const fs::path snap = base / "snap/steam/common/.local/share/Steam";
  fs::create_directories(snap);
  // Created after the Snap folder but expected before it, so the result comes from the fixed
  // search order and not from creation time.
  fs::create_directories(base / ".var/app/com.valvesoftware.Steam/data/Steam");
  found = locate_steam_dir();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, (base / ".var/app/com.valvesoftware.Steam/data/Steam").string());
  fs::remove_all(base / ".var");
  found = locate_steam_dir();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->install, SteamInstall::Snap);
}

TEST_F(SteamLocatorTest, FollowsTheLinksSteamKeepsInItsDotFolder) {
  const fs::path real = base / "elsewhere/Steam";
  with_library_list(real);
  with_library_list(native());  // later in the order than ~/.steam
  fs::create_directories(base / ".steam");
  fs::create_directory_symlink(real, base / ".steam/steam");
  auto found = locate_steam_dir();
  ASSERT_TRUE(found);
  // The result is the link's target, not the path through .steam.
  EXPECT_EQ(found->path, real.string());

  // Debian's packaged Steam.
  fs::remove(base / ".steam/steam");
  // The native folder still has its list, so this also shows that the Debian folder comes earlier
  // in the order.
  with_library_list(base / ".steam/debian-installation");
  EXPECT_EQ(locate_steam_dir()->path, (base / ".steam/debian-installation").string());
}

TEST_F(SteamLocatorTest, ReadsTheLibraryList) {
  const fs::path steam = native();
  // Only keys that parse as an unsigned 32-bit number are entries: contentstatsid is skipped, and
  // so is 4294967296, one past the largest, while "+2" counts as 2. In this raw string the path
  // holds two backslashes, which the parser unescapes to one; the ordinary literal expected below
  // also stands for one.
  test::write_bytes(steam / "steamapps/libraryfolders.vdf", R"("libraryfolders"
{
  "contentstatsid" "-4401"
  "1" { "path" "/mnt/games\\Steam Library" "label" "" }
  "0" { "path" "/home/u/.local/share/Steam" "apps" { "570" "1" } }
  "+2" { "path" "/third" }
  "10" { "path" "/tenth" }
  "4294967296" { "path" "/not a u32" }
}
)");
  auto paths = steam_library_paths(steam.string());
  ASSERT_TRUE(paths) << paths.error();
  // Byte order of the keys: "+2" < "0" < "1" < "10".
  EXPECT_EQ(*paths, (std::vector<std::string>{"/third", "/home/u/.local/share/Steam",
                                              "/mnt/games\\Steam Library", "/tenth"}));

  // One bad entry fails the whole list, even beside a good one, instead of being skipped. In the
  // last case the error is the unknown escape \q.
  const std::vector<std::pair<const char*, const char*>> broken = {
      {"an entry without a path", R"(l { "0" { "path" "/a" } "1" { "label" "x" } })"},
      {"a path that is an object", R"(l { "0" { "path" { } } })"},
      {"an entry that is a text", R"(l { "0" "/a" })"},
      {"a root that is a text", R"(l "x")"},
      {"a syntax error", R"(l { "0" { "path" "/a\q" } })"},
  };
  for (const auto& [name, text] : broken) {
    test::write_bytes(steam / "steamapps/libraryfolders.vdf", text);
    EXPECT_FALSE(steam_library_paths(steam.string())) << name;
    // The parser's own error is replaced by one message meant for the user.
    EXPECT_EQ(installed_apps(steam.string()).error(),
              "Steam\u2019s library folders could not be read.")
        << name;
  }
  // The byte 0xFF never occurs in valid UTF-8.
  test::write_bytes(steam / "steamapps/libraryfolders.vdf", "l { \"0\" { \"path\" \"\xFF\" } }");
  EXPECT_FALSE(steam_library_paths(steam.string())) << "invalid UTF-8";
  fs::remove(steam / "steamapps/libraryfolders.vdf");
  fs::create_directory(steam / "steamapps/libraryfolders.vdf");
  EXPECT_FALSE(steam_library_paths(steam.string())) << "a folder in the file's place";
}

TEST_F(SteamLocatorTest, RecognisesManifestFileNames) {
  const fs::path library = base / "lib";
  fs::create_directories(library / "steamapps");
  // The files are empty, so the name alone decides. Prefix and suffix must match in exact case,
  // with an unsigned 32-bit number between them: "+440" gives 440, "0730" gives 730, and
  // 4294967295 is the largest accepted. A sign of minus, a space or a further suffix rules the
  // file out.
  for (const char* name :
       {"appmanifest_570.acf", "appmanifest_+440.acf", "appmanifest_0730.acf", "appmanifest_.acf",
        "AppManifest_1.acf", "appmanifest_2.ACF", "appmanifest_-3.acf", "appmanifest_4.acf.bak",
        "appmanifest_4294967296.acf", "appmanifest_4294967295.acf", "appmanifest_5 .acf"})
    test::write_bytes(library / "steamapps" / name, "");
  auto apps = library_apps(library.string());
  ASSERT_TRUE(apps) << apps.error();
  std::vector<std::uint32_t> ids = apps->app_ids;
  // Folder entries come in no fixed order, so the ids are sorted before comparing.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{440, 570, 730, 4294967295u}));
  // An absent library is an error at this level; installed_apps is the one that passes over it.
  EXPECT_FALSE(library_apps((base / "unplugged").string()));
}

TEST_F(SteamLocatorTest, KeepsOnlyAppsThatAreFullyInstalled) {
  const fs::path steam = native();
  const fs::path second = base / "drive/SteamLibrary";
  // The unplugged library is listed but never created, and the second one after it must still be
  // read.
  test::write_library_folders(steam, {steam, base / "unplugged", second});
  // Writes one manifest into a library and, unless folder is false, the install folder it names.
  auto app = [&](const fs::path& library, std::uint32_t id, std::string_view install_dir,
                 std::string_view flags, std::string_view extra = "", bool folder = true) {
    test::write_bytes(library / "steamapps" / ("appmanifest_" + std::to_string(id) + ".acf"),
                      test::manifest_text(id, "App " + std::to_string(id), install_dir, flags, extra));
    if (folder) fs::create_directories(library / "steamapps/common" / install_dir);
  };
  // The accepted flag values all contain the bit 4: 6 is 4 + 2, and 1030 is 1024 + 4 + 2. The
  // values 2 and 0 lack it, so apps 4 and 5 are dropped.
  app(steam, 1, "Flags 4", "4");
  app(steam, 2, "Flags 6", "6");
  app(steam, 3, "Flags 1030", "1030");
  app(steam, 4, "Flags 2", "2");
  app(steam, 5, "Flags 0", "0");
  app(steam, 6, "No folder", "4", "", false);
  // Apps 7 to 10 have good flags and an install folder, so each is dropped for a single bad field:
  // a word where a number belongs, a repeated key, a time of 2^64 - 1, and a depot id that is not
  // a number.
  app(steam, 7, "Word flag", "4", "\t\"FullValidateAfterNextUpdate\"\t\"yes\"\n");
  app(steam, 8, "Name twice", "4", "\t\"name\"\t\"again\"\n");
  app(steam, 9, "Time overflow", "4", "\t\"ScheduledAutoUpdate\"\t\"18446744073709551615\"\n");
  app(steam, 10, "Bad depot", "4", "\t\"InstalledDepots\" { \"x\" { \"manifest\" \"1\" \"size\" \"2\" } }\n");
  // Unknown keys and an unusual AutoUpdateBehavior value must not cost an app its place.
  app(steam, 11, "Good extras", "4",
      "\t\"FullValidateBeforeNextUpdate\"\t\"1\"\n\t\"UserConfig\" { \"language\" \"english\" }\n"
      "\t\"SharedDepots\" { \"228988\" \"228980\" }\n\t\"Unknown\" { \"anything\" \"goes\" }\n"
      "\t\"AutoUpdateBehavior\"\t\"99\"\n");
  app(steam, 12, "Game/", "4");
  app(steam, 13, "Game With Spaces", "4");
  for (auto [id, dir] : std::vector<std::pair<std::uint32_t, const char*>>{
           {20, "../escape"}, {21, "two/names"}, {22, "/rooted"}, {23, "."}, {24, ""}, {25, ".."},
           {26, "./Game"}})
    app(steam, id, dir, "4", "", false);
  // With the folders behind ./Game, ../escape and two/names in place, those apps can be dropped
  // only for the form of the name, not for a missing folder.
  fs::create_directories(steam / "steamapps/common/Game");
  fs::create_directories(steam / "steamapps/escape");  // what ../escape would name
  fs::create_directories(steam / "steamapps/common/two/names");
  // The same app in a later library: its name wins.
  app(steam, 30, "Shared", "4");
  // Libraries are read in list order, so the second library's entry for 30 replaces the first one.
  test::write_bytes(second / "steamapps/appmanifest_30.acf",
                    test::manifest_text(30, "Second name", "Shared", "4"));
  fs::create_directories(second / "steamapps/common/Shared");
  // A manifest without a name.
  test::write_bytes(second / "steamapps/appmanifest_31.acf",
                    "\"AppState\" { \"appid\" \"31\" \"StateFlags\" \"4\" \"installdir\" \"N\" }");
  fs::create_directories(second / "steamapps/common/N");
  // A file named with "+32" leads to the file for 32, which is not there.
  test::write_bytes(second / "steamapps/appmanifest_+32.acf",
                    "\"AppState\" { \"appid\" \"32\" \"StateFlags\" \"4\" \"installdir\" \"N\" }");

  auto apps = installed_apps(steam.string());
  ASSERT_TRUE(apps) << apps.error();
  std::vector<std::uint32_t> ids;
  for (const auto& [id, name] : *apps) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 11, 12, 13, 30, 31}));
  EXPECT_EQ(apps->at(1), "App 1");
  EXPECT_EQ(apps->at(30), "Second name");
  // A missing name keeps the app, with an empty optional in place of the name.
  EXPECT_EQ(apps->at(31), std::nullopt);
}

TEST_F(SteamLocatorTest, JudgesInstallFolderNames) {
  // Trailing slashes and a trailing "/." add no further folder, so one name remains. "..." is an
  // ordinary name, unlike "." and "..".
  for (const char* ok : {"Game", "Game With Spaces", "Game/", "Game//", "Game/.", "..."})
    EXPECT_TRUE(is_single_folder_name(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/", "/abs", "./Game", "a/..", "x/./y"})
    EXPECT_FALSE(is_single_folder_name(bad)) << bad;
  // The explicit length of 8 keeps the bytes after the NUL. Cut at the NUL, the name would be just
  // "a" and would pass.
  EXPECT_FALSE(is_single_folder_name(std::string("a\0/../..", 8)));
}

TEST_F(SteamLocatorTest, APipeInAManifestsPlaceDoesNotHoldTheListing) {
  const fs::path steam = native();
  test::write_library_folders(steam, {steam});
  test::add_installed_app(steam, 1, "One");
  ASSERT_EQ(::mkfifo((steam / "steamapps/appmanifest_2.acf").c_str(), 0600), 0);
  // A plain open of a pipe for reading waits for a writer, and none comes here. The listing runs
  // on another thread so that the test can put a limit of 10 seconds on it.
  auto listing = std::async(std::launch::async, [&] { return installed_apps(steam.string()); });
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto apps = listing.get();
  ASSERT_TRUE(apps);
  // The pipe adds no entry and does not fail the listing; only app 1 is left.
  EXPECT_EQ(apps->size(), 1u);
}

}  // namespace
}  // namespace oxle::steam
