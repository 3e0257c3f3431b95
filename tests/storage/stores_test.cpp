/*
 * Exercises the configuration commands end to end: where the directory lies, which keys are
 * accepted, and what loading, saving and deleting do to the files on disk. Each test works in a
 * temporary home, with the executable's location supplied by a fake. Commands go through a fake
 * host by name, so argument decoding is covered too, and their effects are then checked on the
 * files directly. Together the tests fix the order in which a load looks for content: the store
 * itself, then a readable backup, then a legacy copy beside the executable, and finally an empty
 * object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/atomic_save.h"
#include "storage/config_dir.h"
#include "storage/fake_system_paths.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::storage {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

TEST(ConfigDir, PerUserUnlessAPortableMarkerLiesBesideTheExecutable) {
  test::TempHome home;
  test::FakeSystemPaths paths;
  const fs::path per_user = home.config_home() / "app.velmoran.oxle";
  const fs::path app = home.root() / "app";
  fs::create_directories(app);

  EXPECT_EQ(resolve_config_dir(), per_user) << "executable unknown";
  EXPECT_FALSE(is_installed_build());

  // The executable need not exist as a file; only its folder matters, since that is where the
  // marker is looked for.
  paths.executable = app / "oxle";
  EXPECT_EQ(resolve_config_dir(), per_user);
  EXPECT_TRUE(is_installed_build());
  EXPECT_FALSE(fs::exists(per_user)) << "resolving creates nothing";

  write_text(app / "Oxle.portable", "");
  EXPECT_EQ(resolve_config_dir(), app / "config");
  EXPECT_FALSE(is_installed_build());

  // The marker has to go first, because a directory cannot be created over an existing file of
  // that name.
  fs::remove(app / "Oxle.portable");
  fs::create_directory(app / "Oxle.portable");  // a folder counts as much as a file
  EXPECT_EQ(resolve_config_dir(), app / "config");
  EXPECT_FALSE(is_installed_build());

  test::FakeHost host;
  EXPECT_EQ(host.call("oxle_updates_supported"), Json(false));
  EXPECT_EQ(host.call("get_app_config_dir"), Json((app / "config").string()));
  // Unlike plain resolving, asking through the command leaves the directory in place, so a caller
  // can use the returned path at once.
  EXPECT_TRUE(fs::is_directory(app / "config"));
}

TEST(ConfigDir, FollowsXdgConfigHome) {
  test::TempHome home;
  ::setenv("XDG_CONFIG_HOME", (home.root() / "elsewhere").c_str(), 1);
  // The application's folder name is appended to the variable's value, so the variable names the
  // parent and not the directory itself.
  EXPECT_EQ(resolve_config_dir(), home.root() / "elsewhere" / "app.velmoran.oxle");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(resolve_config_dir(), home.root() / ".config" / "app.velmoran.oxle");
}

// Shared setup of an installed, non-portable build: the executable is known and no marker lies
// beside it. A test that wants portable mode adds the marker itself.
class Stores : public ::testing::Test {
 protected:
  test::TempHome home;
  test::FakeSystemPaths paths;
  test::FakeHost host;
  // Both paths are computed from the temporary home, so that member must stay declared before
  // them; members are initialised in declaration order.
  fs::path dir = home.config_home() / "app.velmoran.oxle";
  fs::path app = home.root() / "app";

  void SetUp() override {
    fs::create_directories(app);
    paths.executable = app / "oxle";
  }
  // Both helpers return the raw reply, so a test can compare either the value or the error.
  Reply load(const std::string& key) { return host.call("load_app_config", {{"key", key}}); }
  Reply save(const std::string& key, const std::string& content) {
    return host.call("save_app_config", {{"key", key}, {"content", content}});
  }
};

TEST_F(Stores, OnlyTheFixedKeysAreStoresAndOnlyTheConfigStoresAreCheckedAsJson) {
  // The flag tells whether content is parsed before it is written. The secrets stores take any
  // text that is not blank.
  struct Case {
    std::string key;
    bool json;
  } keys[] = {{"settings.json", true},          {"media_config.json", true},
              {"jellyfin_config.json", true},   {"worktools_config.json", true},
              {"jellyfin_secrets.json", false}, {"worktools_secrets.json", false},
              {"teams_secrets.json", false}};
  for (const auto& k : keys) {
    // A store that was never saved reads as the two-character text {}, not as a JSON object, and
    // this holds for the secrets stores as well.
    EXPECT_EQ(load(k.key), Json("{}")) << k.key;
    auto r = save(k.key, "abc");
    if (k.json) {
      ASSERT_FALSE(r) << k.key;
      EXPECT_TRUE(r.error().starts_with("Refusing to save invalid JSON to " +
                                        (dir / k.key).string() + ": parse error at line 1, column"))
          << r.error();
    } else {
      ASSERT_TRUE(r) << k.key << ": " << r.error();
      EXPECT_EQ(load(k.key), Json("abc"));
    }
  }
  // Near misses of a valid key: different case, a trailing space, a path leading out of the
  // directory, and an unlisted name. Keys must match exactly, and the error repeats the key as it
  // was given.
  for (std::string bad : {"Settings.json", "settings.json ", "../settings.json", "vault.json"}) {
    EXPECT_EQ(load(bad), fail("Unknown Oxle configuration store: " + bad));
    EXPECT_EQ(save(bad, "{}"), fail("Unknown Oxle configuration store: " + bad));
    EXPECT_EQ(host.call("delete_app_config", {{"key", bad}}),
              fail("Unknown Oxle configuration store: " + bad));
  }
}

TEST_F(Stores, SavingRefusesBlankContentAndAByteOrderMarkInJsonStores) {
  // The last entry is the ideographic space, so blank covers Unicode white space. For the JSON
  // store the message also shows that blankness is tested before syntax.
  for (std::string blank : {"", "   ", "\n\t", "\u3000"}) {
    EXPECT_EQ(save("settings.json", blank),
              fail("Refusing to save empty configuration. Use explicit deletion."));
    EXPECT_EQ(save("teams_secrets.json", blank),
              fail("Refusing to save empty configuration. Use explicit deletion."));
  }
  // The mark is not white space, so this content passes the blank check and is refused by the JSON
  // check instead, although the {} after it would be valid.
  auto bom = save("settings.json", "\uFEFF{}");
  ASSERT_FALSE(bom);
  EXPECT_TRUE(bom.error().starts_with("Refusing to save invalid JSON to ")) << bom.error();

  ASSERT_TRUE(save("settings.json", R"({"theme":"dark"})"));
  // The second save keeps the previous content as the backup: dark moves to the .bak file while
  // light becomes the store.
  ASSERT_TRUE(save("settings.json", R"({"theme":"light"})"));
  EXPECT_EQ(read_text(dir / "settings.json.bak"), R"({"theme":"dark"})");
  fs::remove(dir / "settings.json");
  EXPECT_EQ(load("settings.json"), Json(R"({"theme":"dark"})")) << "the backup answers";
  // Now the store is damaged, the backup is gone and no legacy copy exists. Loading must report
  // this and not answer {}, which would look like a store that was never saved.
  write_text(dir / "settings.json", "{");
  fs::remove(dir / "settings.json.bak");
  EXPECT_EQ(load("settings.json"), fail("Cannot recover " + (dir / "settings.json").string() +
                                        ". Original files were preserved."));
}

TEST_F(Stores, ALegacyStoreBesideTheExecutableIsImportedOnce) {
  write_text(app / "settings.json", R"({"legacy":true})");
  EXPECT_EQ(load("settings.json"), Json(R"({"legacy":true})"));
  // Loading alone performs the import; no save is needed for the copy to appear in the
  // configuration directory.
  EXPECT_EQ(read_text(dir / "settings.json"), R"({"legacy":true})");
  EXPECT_TRUE(fs::exists(app / "settings.json")) << "the legacy file stays";

  write_text(app / "media_config.json", " \n");
  EXPECT_EQ(load("media_config.json"), Json("{}")) << "a blank legacy file is ignored";
  EXPECT_FALSE(fs::exists(dir / "media_config.json"));

  write_text(app / "worktools_config.json", "{nope");
  // The error names the legacy path, not the destination, because that is the file whose content
  // is broken.
  auto invalid = load("worktools_config.json");
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().starts_with("Invalid JSON in " +
                                          (app / "worktools_config.json").string() +
                                          ": parse error at line 1, column"))
      << invalid.error();

  write_text(app / "teams_secrets.json", "not json, not checked");
  EXPECT_EQ(load("teams_secrets.json"), Json("not json, not checked"));
}

TEST_F(Stores, ANewerBackupWinsOverTheLegacyCopy) {
  write_text(dir / "settings.json.bak", R"({"newer":true})");
  write_text(app / "settings.json", R"({"older":true})");
  EXPECT_EQ(load("settings.json"), Json(R"({"newer":true})"));
  // Answering from the backup does not restore the main file, so the load below still has to
  // choose between the backup and the legacy copy.
  EXPECT_FALSE(fs::exists(dir / "settings.json"));

  // An unreadable backup does not count: the legacy copy is imported.
  write_text(dir / "settings.json.bak", "{broken");
  EXPECT_EQ(load("settings.json"), Json(R"({"older":true})"));
}

TEST_F(Stores, PortableModeKeepsStoresBesideTheExecutableWithoutImportingThemselves) {
  // The host was built before this marker was written, so the directory has to be resolved when
  // the command runs and not once at construction.
  write_text(app / "Oxle.portable", "");
  ASSERT_TRUE(save("settings.json", R"({"a":1})"));
  EXPECT_EQ(read_text(app / "config" / "settings.json"), R"({"a":1})");
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(Stores, DeleteRemovesTheStoreItsBackupTempAndLegacyCopyButKeepsQuarantinedOnes) {
  ASSERT_TRUE(save("settings.json", "{}"));
  // Two saves are needed to have both files: the store now holds [] and the backup holds {}.
  ASSERT_TRUE(save("settings.json", "[]"));
  write_text(dir / "settings.json.tmp", "x");
  write_text(dir / "settings.json.bak.tmp", "x");
  write_text(dir / "settings.json.invalid-1", "x");
  // The legacy copy has to be deleted with the rest, or the next load would import it and bring
  // the deleted settings back.
  write_text(app / "settings.json", R"({"legacy":1})");
  EXPECT_EQ(host.call("delete_app_config", {{"key", "settings.json"}}), Json(nullptr));
  for (const char* gone : {"settings.json", "settings.json.bak", "settings.json.tmp"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  EXPECT_FALSE(fs::exists(app / "settings.json"));
  EXPECT_TRUE(fs::exists(dir / "settings.json.invalid-1"));
  EXPECT_TRUE(fs::exists(dir / "settings.json.bak.tmp"));
  EXPECT_EQ(load("settings.json"), Json("{}"));
  // Deleting a store that has no files succeeds with the same null answer.
  EXPECT_EQ(host.call("delete_app_config", {{"key", "media_config.json"}}), Json(nullptr));
}

TEST_F(Stores, MissingArgumentsAreRejectedByTheDecoder) {
  auto r = host.call("save_app_config", {{"key", "settings.json"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("missing required key content"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace oxle::storage
