#include "steam_games/games.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "commands/asset_approval.h"
#include "support/appinfo_writer.h"
#include "support/fake_services.h"
#include "support/steam_fixture.h"
#include "support/temp_home.h"

namespace oxle::steam {
namespace {

namespace fs = std::filesystem;

const std::string kHashA = "A" + std::string(39, '0');  // upper case sorts before lower case
const std::string kHashB = "b" + std::string(39, '0');
const std::string kHashLink = std::string(40, '0');

// A Steam folder with two libraries, installed and uninstalled apps, a catalog and artwork in
// both cache layouts.
class SteamGamesTest : public ::testing::TestWithParam<int> {
 protected:
  test::TempHome home;
  fs::path base = fs::canonical(home.root());
  fs::path steam = base / ".local/share/Steam";
  fs::path second = base / "drive/SteamLibrary";
  fs::path cache = steam / "appcache/librarycache";

  void SetUp() override {
    test::write_library_folders(steam, {steam, base / "unplugged", second});
    test::add_installed_app(steam, 570, "Dota 2");
    test::add_installed_app(second, 440, "   ");  // blank: the catalog's name is used
    test::add_installed_app(steam, 730, "Not installed", true, "2");
    test::add_installed_app(steam, 10, "No folder", false);
    test::add_installed_app(second, 228980, "Redistributables");
    test::add_installed_app(second, 999, "Not in the catalog");
    test::add_installed_app(steam, 20, "alpha");
    test::add_installed_app(steam, 21, "Beta");
    test::add_installed_app(steam, 22, "ALPHA");
    test::add_installed_app(steam, 40, "\u00e9dith");
    test::add_installed_app(steam, 41, "\u00c9dith");
    test::add_installed_app(steam, 50, " Spaced ");
    write_catalog({
        test::catalog_app(570, "Dota 2 (catalog)"),
        test::catalog_app(440, "Team Fortress 2", "GAME"),
        test::catalog_app(730, "Counter-Strike 2"),
        test::catalog_app(10, "No folder"),
        test::catalog_app(228980, "Steamworks Common Redistributables", "Tool"),
        test::catalog_app(20, "x"),
        test::catalog_app(21, "x", "Game"),
        test::catalog_app(22, "x"),
        test::catalog_app(40, "x"),
        test::catalog_app(41, "x"),
        test::catalog_app(50, "x"),
    });

    // 570: both the capsule beside the cache and the portrait in the app folder; the capsule
    // wins because names are tried before places.
    test::write_sized(cache / "570/library_600x900.jpg", 5000);
    test::write_sized(cache / "570_library_capsule.jpg", 5000);
    // 440: the hash folders, sorted by bytes; a linked hash folder is not one.
    test::write_sized(cache / "440" / kHashB / "library_capsule.jpg", 5000);
    test::write_sized(cache / "440" / kHashA / "library_capsule.jpg", 5000);
    test::write_sized(base / "outside/library_capsule.jpg", 5000);
    fs::create_directory_symlink(base / "outside", cache / "440" / kHashLink);
    // 20: only the header beside the cache. 21: artwork too small to be real.
    test::write_sized(cache / "20_header.jpg", 129);
    test::write_sized(cache / "21/library_capsule.jpg", 128);
    // 22: a link out of the cache does not count; the next name inside does.
    fs::create_directories(cache / "22");
    fs::create_symlink(base / "outside/library_capsule.jpg", cache / "22/library_capsule.jpg");
    test::write_sized(cache / "22/header.jpg", 300);
    // 40: a link inside the cache counts as its target.
    test::write_sized(cache / "shared.jpg", 300);
    fs::create_directories(cache / "40");
    fs::create_symlink(cache / "shared.jpg", cache / "40/library_header.jpg");
  }

  void write_catalog(const std::vector<test::AppEntry>& apps) {
    test::write_bytes(steam / "appcache/appinfo.vdf", test::write_appinfo(GetParam(), apps));
  }
};

TEST_P(SteamGamesTest, ListsTheInstalledGamesWithTitlesAndArtwork) {
  test::FakeHost host;
  auto reply = host.call("steam_list_games");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["available"], true);
  struct Expected {
    std::uint32_t id;
    std::string title;
    std::optional<fs::path> artwork;
  };
  // Sorted by the full lower-case form as bytes, ties in app id order.
  const std::vector<Expected> expected = {
      {50, " Spaced ", std::nullopt},
      {20, "alpha", cache / "20_header.jpg"},
      {22, "ALPHA", cache / "22/header.jpg"},
      {21, "Beta", std::nullopt},
      {570, "Dota 2", cache / "570_library_capsule.jpg"},
      {440, "Team Fortress 2", cache / "440" / kHashA / "library_capsule.jpg"},
      {40, "\u00e9dith", cache / "shared.jpg"},
      {41, "\u00c9dith", std::nullopt},
  };
  const Json& games = (*reply)["games"];
  ASSERT_EQ(games.size(), expected.size()) << games.dump();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(games[i]["appId"], expected[i].id);
    EXPECT_EQ(games[i]["title"], expected[i].title);
    if (expected[i].artwork) {
      EXPECT_EQ(games[i]["artworkPath"], expected[i].artwork->string());
      EXPECT_TRUE(host.assets.is_allowed(expected[i].artwork->string()));
    } else {
      EXPECT_TRUE(games[i]["artworkPath"].is_null());
    }
  }
  EXPECT_FALSE(host.assets.is_allowed((cache / "570/library_600x900.jpg").string()));
  EXPECT_FALSE(host.assets.is_allowed((base / "outside/library_capsule.jpg").string()));
}

TEST_P(SteamGamesTest, AnswersEachCatalogProblemWithItsMessage) {
  const std::string catalog = (steam / "appcache/appinfo.vdf").string();
  fs::remove(catalog);
  EXPECT_EQ(steam_games(steam.string()).error(), kCatalogUnavailable);
  fs::create_directory(catalog);
  EXPECT_EQ(steam_games(steam.string()).error(), kCatalogUnavailable);
  fs::remove(catalog);

  test::write_bytes(catalog, std::string("\x27\x44\x56\x07", 4) + std::string(64, '\0'));
  EXPECT_EQ(steam_games(steam.string()).error(), kCatalogUnreadable);

  // Exactly the limit is read (the zero app id ends the entries; the rest is never looked at);
  // one byte more is refused.
  test::write_bytes(catalog, test::write_appinfo(GetParam(), {test::catalog_app(570, "Dota 2")}));
  fs::resize_file(catalog, kMaxCatalogBytes);
  auto at_limit = steam_games(steam.string());
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->size(), 1u);
  fs::resize_file(catalog, kMaxCatalogBytes + 1);
  EXPECT_EQ(steam_games(steam.string()).error(), kCatalogTooLarge);
}

TEST_P(SteamGamesTest, GivesNoArtworkWithoutACacheOrAnAllowance) {
  // A canonical path that is not UTF-8 could not be named to the page: the next name is tried.
  fs::remove(cache / "570_library_capsule.jpg");
  test::write_sized(cache / "\xFF.jpg", 300);
  fs::create_symlink(cache / "\xFF.jpg", cache / "570/library_capsule.jpg");
  auto games = steam_games(steam.string());
  ASSERT_TRUE(games);
  for (const auto& g : *games) {
    if (g.app_id == 570) {
      EXPECT_EQ(g.artwork_path, (cache / "570/library_600x900.jpg").string());
    }
  }

  struct Refusing : AssetApprover {
    std::expected<std::string, std::string> allow_file(const std::string&) override {
      return std::unexpected(std::string("no"));
    }
  } refusing;
  allow_artwork(&refusing, *games);
  for (const auto& g : *games) EXPECT_FALSE(g.artwork_path) << g.title;

  fs::remove_all(cache);
  games = steam_games(steam.string());
  ASSERT_TRUE(games);
  EXPECT_EQ(games->size(), 8u);
  for (const auto& g : *games) EXPECT_FALSE(g.artwork_path) << g.title;
}

TEST_P(SteamGamesTest, WithNothingInstalledTheCatalogIsNotRead) {
  test::write_library_folders(steam, {base / "empty"});
  test::write_bytes(steam / "appcache/appinfo.vdf", "corrupt");
  test::FakeHost host;
  auto reply = host.call("steam_list_games");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (Json{{"available", true}, {"games", Json::array()}}));

  fs::remove(steam / "steamapps/libraryfolders.vdf");
  EXPECT_EQ(host.call("steam_list_games").error(), "Steam\u2019s library folders could not be read.");

  fs::remove_all(steam);
  reply = host.call("steam_list_games");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (Json{{"available", false}, {"games", Json::array()}}));
}

INSTANTIATE_TEST_SUITE_P(Versions, SteamGamesTest, ::testing::Values(28, 29));

}  // namespace
}  // namespace oxle::steam
