#include "steam_games/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/launcher.h"
#include "support/appinfo_writer.h"
#include "support/fake_services.h"
#include "support/steam_fixture.h"
#include "support/temp_home.h"

namespace oxle::steam {
namespace {

namespace fs = std::filesystem;

// Runs with PATH set to one folder of fake programs, each recording its arguments.
class SteamLaunchTest : public ::testing::Test {
 protected:
  // The order of these members matters: base is computed from home, and bin from base.
  test::TempHome home;
  fs::path base = fs::canonical(home.root());
  fs::path bin = base / "bin";
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  void SetUp() override {
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }

  // A Steam folder at `steam` with one installed game (570) and one installed tool (7).
  void make_steam(const fs::path& steam) {
    test::write_library_folders(steam, {steam});
    test::add_installed_app(steam, 570, "Dota 2");
    test::add_installed_app(steam, 7, "Steam Client");
    test::write_bytes(steam / "appcache/appinfo.vdf",
                      test::write_appinfo(29, {test::catalog_app(570, "Dota 2"),
                                               test::catalog_app(7, "Steam Client", "config")}));
  }

  // A script that writes its arguments, one a line, to `<record>`.
  void fake_program(const fs::path& path, const fs::path& record) {
    // The script writes under a .tmp name and then renames, so a record that exists is complete
    // and the polling reader cannot see half of it. It calls /bin/mv by full path because PATH
    // holds only the test's own folder.
    test::write_bytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() +
                                ".tmp'\n/bin/mv '" + record.string() + ".tmp' '" +
                                record.string() + "'\n");
    fs::permissions(path, fs::perms::owner_all);
  }

  // The script may still be running when the launch returns, so this polls for up to 200 × 50 ms,
  // about 10 seconds, and then reads whatever is there.
  static std::string wait_for(const fs::path& record) {
    for (int i = 0; i < 200 && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return test::read_text(record);
  }
};

TEST_F(SteamLaunchTest, StartsSteamOnThePathWithItsLaunchSwitch) {
  make_steam(base / ".local/share/Steam");
  // The Steam folder has no steam.sh here, which is what makes the launch fall back to the steam
  // on PATH.
  fake_program(bin / "steam", base / "steam-args");
  auto launched = launch_steam_game(570, platform::system_launcher());
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(wait_for(base / "steam-args"), "-applaunch\n570\n");
}

TEST_F(SteamLaunchTest, PrefersTheScriptOfTheSteamFolderThatWasRead) {
  const fs::path steam = base / ".local/share/Steam";
  make_steam(steam);
  // Both candidates can run and write to different records, so the record shows which one was
  // chosen.
  fake_program(bin / "steam", base / "path-args");
  fake_program(steam / "steam.sh", base / "script-args");
  ASSERT_TRUE(launch_steam_game(570, platform::system_launcher()));
  EXPECT_EQ(wait_for(base / "script-args"), "-applaunch\n570\n");
  EXPECT_FALSE(fs::exists(base / "path-args"));
  // A script that may not be run is passed over.
  fs::permissions(steam / "steam.sh", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(steam_launch_argv(*locate_steam_dir(), 1),
            (std::vector<std::string>{"steam", "-applaunch", "1"}));
}

TEST_F(SteamLaunchTest, StartsTheSandboxedInstallsThroughTheirOwnCommand) {
  make_steam(base / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
  fake_program(bin / "flatpak", base / "flatpak-args");
  ASSERT_TRUE(launch_steam_game(570, platform::system_launcher()));
  EXPECT_EQ(wait_for(base / "flatpak-args"), "run\ncom.valvesoftware.Steam\n-applaunch\n570\n");

  // The Flatpak folder has to go first, or the locator could pick it again instead of the Snap
  // one.
  fs::remove_all(base / ".var");
  make_steam(base / "snap/steam/common/.local/share/Steam");
  EXPECT_EQ(steam_launch_argv(*locate_steam_dir(), 570),
            (std::vector<std::string>{"snap", "run", "steam", "-applaunch", "570"}));
}

TEST_F(SteamLaunchTest, RefusesWhatCannotOrMayNotBeStarted) {
  test::FakeHost host;
  auto launch = [&](std::uint32_t id) { return host.call("steam_launch_game", {{"appId", id}}); };
  EXPECT_EQ(launch(570).error(), "Steam is unavailable.");

  const fs::path steam = base / ".local/share/Steam";
  make_steam(steam);
  // 440 has neither a manifest nor a catalog entry.
  EXPECT_EQ(launch(440).error(), "This game is no longer installed in Steam.");
  EXPECT_EQ(launch(7).error(), "This game is no longer installed in Steam.");  // not a game
  // The manifest of 570 is still there, but without the catalog a game cannot be told from a tool,
  // so the launch is refused.
  fs::remove(steam / "appcache/appinfo.vdf");
  EXPECT_EQ(launch(570).error(),
            "Steam\u2019s game catalog is unavailable. Open Steam and refresh this view.");
  EXPECT_TRUE(host.launcher.spawned.empty());

  make_steam(steam);
  ASSERT_TRUE(launch(570));
  ASSERT_EQ(host.launcher.spawned.size(), 1u);
  EXPECT_EQ(host.launcher.spawned[0], (std::vector<std::string>{"steam", "-applaunch", "570"}));

  // No steam.sh and no steam on the PATH: the start itself fails.
  EXPECT_EQ(launch_steam_game(570, platform::system_launcher()).error(),
            "Steam could not start this game.");

  // An app id must fit an unsigned 32-bit integer: 4294967296 is 2^32, one past the largest.
  // Negative numbers, fractions, digits in a string and null are refused rather than converted.
  for (const Json& bad : {Json(4294967296ull), Json(-1), Json(5.5), Json("570"), Json(nullptr)})
    EXPECT_TRUE(host.call("steam_launch_game", {{"appId", bad}}).error().starts_with(
        "invalid args `appId` for command `steam_launch_game`"))
        << bad.dump();
}

}  // namespace
}  // namespace oxle::steam
