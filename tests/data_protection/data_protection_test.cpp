/*
 * Checks how secrets are sealed and opened, both through the commands protect_data and
 * unprotect_data and through dpapi_protect and dpapi_unprotect, and which store supplies the key.
 * The stores are handed over as plain pointers with set_data_key_stores, a setting that outlives a
 * single test, so whoever sets them has to clear them. The DataProtection fixture does this around
 * each of its tests and runs them for both kinds of store. The UserKey tests bring their own
 * stores, and the Base64 test covers the text form of a blob.
 */
#include "data_protection/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "platform/key_store.h"
#include "support/fake_platform.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::data_protection {
namespace {

namespace fs = std::filesystem;

// A keyring double whose answers the test sets.
using FakeKeyring = test::MemoryKeyStore;

enum class Keys { Keyring, KeyFile };

// Keeps the key it first got, as the program does for its run: test processes that share the
// session's keyring may replace each other's first key.
class RememberingStore : public platform::KeyStore {
 public:
  explicit RememberingStore(std::unique_ptr<platform::KeyStore> inner) : inner_(std::move(inner)) {}
  // Once a key is known, inner_ is not asked again. An error or an answer without a key is passed
  // on but not remembered, so the next call asks anew.
  std::expected<std::optional<platform::DataKey>, std::string> load() override {
    if (key_) return key_;
    auto loaded = inner_->load();
    if (loaded && *loaded) key_ = *loaded;
    return loaded;
  }
  // Remembers the key that inner_ returns, not the argument, so that a later load gives the same
  // key the caller of store was given.
  std::expected<platform::DataKey, std::string> store(const platform::DataKey& key) override {
    auto stored = inner_->store(key);
    if (stored) key_ = *stored;
    return stored;
  }

 private:
  std::unique_ptr<platform::KeyStore> inner_;
  std::optional<platform::DataKey> key_;
};

// Runs each test once against the real Secret Service of the test session and once against the
// key file, the store used where no keyring answers.
class DataProtection : public ::testing::TestWithParam<Keys> {
 protected:
  // Declared before file, whose path is built from it, so the temporary home also outlives the
  // store.
  test::TempHome home;
  std::unique_ptr<platform::KeyStore> keyring;
  std::unique_ptr<platform::KeyStore> file =
      platform::key_file_store(home.data_home() / "app.velmoran.oxle" / "data-protection.key");
  test::FakeHost host;

  void SetUp() override {
    if (GetParam() == Keys::Keyring) {
      // The skip returns from SetUp before any store is installed, and the test body does not run.
      // The real keyring is thus touched only in a session that sets the variable.
      if (!std::getenv("OXLE_TEST_KEYRING")) GTEST_SKIP() << "no test keyring (OXLE_TEST_KEYRING)";
      keyring = std::make_unique<RememberingStore>(
          platform::secret_service_key_store(std::chrono::seconds(5)));
      auto probe = keyring->load();
      // Only an error fails here; a keyring that answers but holds no key yet is fine.
      ASSERT_TRUE(probe) << "the test keyring does not answer: " << probe.error();
    } else {
      auto silent = std::make_unique<FakeKeyring>();
      // A keyring that does not answer makes the key file the store in use.
      silent->answers = false;
      keyring = std::move(silent);
    }
    platform::set_data_key_stores(keyring.get(), file.get());
  }
  // The fixture owns the stores and they are destroyed with it, so the pointers are cleared first.
  void TearDown() override { platform::set_data_key_stores(nullptr, nullptr); }
};

TEST_P(DataProtection, RoundTripsAnyTextAndEachBlobIsFresh) {
  // The last text needs its length of 10, or it would end at the zero byte. The long one would
  // show any line wrapping in the base64, which decode_base64 would then refuse.
  for (std::string text : {std::string(), std::string("token"), std::string("Grüße 🎧 ключ"),
                           std::string(100000, 'x'), std::string("nul\0inside", 10)}) {
    auto sealed = host.call("protect_data", {{"data", text}});
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(host.call("unprotect_data", {{"data", *sealed}}), Json(text));
    EXPECT_NE(host.call("protect_data", {{"data", text}}), sealed) << "a new nonce each time";
    EXPECT_EQ(sealed->get<std::string>().find('\n'), std::string::npos);
  }
}

TEST_P(DataProtection, TheVaultEntropyAndPrefixKeepVaultContentOutOfTheCommands) {
  // The second argument has to match between sealing and opening: a blob sealed with true opens
  // only with true, and the last check shows the reverse. The command behaves as if it were false
  // and has no argument to change that.
  auto vault = dpapi_protect("vault secrets", true);
  ASSERT_TRUE(vault);
  EXPECT_EQ(dpapi_unprotect(*vault, true), "vault secrets");
  EXPECT_EQ(dpapi_unprotect(*vault, false), std::unexpected(std::string("Decryption failed")));
  EXPECT_EQ(host.call("unprotect_data", {{"data", *vault}}), fail("Decryption failed"));
  EXPECT_EQ(host.call("unprotect_data", {{"data", std::string(kVaultPrefix) + *vault}}),
            fail("Vault authentication required"));
  // The colon is not base64, yet the answer is not "Invalid base64 data", so the prefix is looked
  // at before decoding.
  EXPECT_EQ(host.call("unprotect_data", {{"data", "OXLE_VAULT_V2:"}}),
            fail("Vault authentication required"));
  auto plain = dpapi_protect("x", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(dpapi_unprotect(*plain, true), std::unexpected(std::string("Decryption failed")));
}

TEST_P(DataProtection, TamperedOrForeignBlobsFailAndInvalidUtf8IsNamed) {
  auto sealed = dpapi_protect("secret", false);
  ASSERT_TRUE(sealed);
  auto blob = *decode_base64(*sealed);
  // One flipped bit, encoded again as valid base64, so the failure comes from opening the blob and
  // not from decoding the text.
  blob.back() ^= 1;
  EXPECT_EQ(dpapi_unprotect(encode_base64(blob), false),
            std::unexpected(std::string("Decryption failed")));
  EXPECT_EQ(dpapi_unprotect("", false), std::unexpected(std::string("Decryption failed")));

  // Another user's key: the same blob does not open.
  FakeKeyring silent;
  silent.answers = false;
  auto other = platform::key_file_store(home.root() / "other-user" / "k");
  // Replaces the fixture's stores for the rest of the test. Both new stores are locals, so nothing
  // may seal or open between the end of the body and TearDown, which clears the pointers.
  platform::set_data_key_stores(&silent, other.get());
  EXPECT_EQ(dpapi_unprotect(*sealed, false), std::unexpected(std::string("Decryption failed")));
  // Sealing takes any bytes; the text is checked on opening. 0xFF can never occur in UTF-8, and it
  // stands at index 2, after "o" and "k".
  auto bad_text = dpapi_protect("ok\xFF", false);
  ASSERT_TRUE(bad_text);
  EXPECT_EQ(dpapi_unprotect(*bad_text, false),
            std::unexpected(std::string("invalid utf-8 sequence of 1 bytes from index 2")));
}

INSTANTIATE_TEST_SUITE_P(Stores, DataProtection, ::testing::Values(Keys::Keyring, Keys::KeyFile),
                         [](const auto& info) {
                           return info.param == Keys::Keyring ? "Keyring" : "KeyFile";
                         });

TEST(Base64, OnlyTheCanonicalPaddedFormIsAccepted) {
  EXPECT_EQ(encode_base64("foob"), "Zm9vYg==");
  // In "Zm9vYg==" the final byte "b" takes all of "Y" and two bits of "g"; the other four bits are
  // zero. "h" differs from "g" only in one of those four, so "Zm9vYh==" would give the same bytes.
  // Refusing it leaves one valid text for each value.
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"Zm9vYg==", std::string("foob")},
      {"Zm9vYmFy", std::string("foobar")},
      {"+/+/", std::string("\xFB\xFF\xBF")},
      {"Zm9vYg", std::nullopt},      // padding missing
      {"Zm9vYg=", std::nullopt},     // padding short
      {"Zm9vYh==", std::nullopt},    // unused bits set
      {"Zm9v\nYmFy", std::nullopt},  // line break
      {"Zm9v YmFy", std::nullopt},   // space
      {"Zm9vYmFy\n", std::nullopt},
      {"-_-_", std::nullopt},      // URL-safe alphabet
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm9vYg===", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
  test::FakeHost host;
  EXPECT_EQ(host.call("unprotect_data", {{"data", "Zm9vYg"}}), fail("Invalid base64 data"));
  EXPECT_EQ(host.call("unprotect_data", {{"data", "Zm9v\nYmFy"}}), fail("Invalid base64 data"));
}

TEST(UserKey, TheKeyringWinsAndAKeyFileIsMadeOnlyWhereNoKeyringAnswers) {
  test::TempHome home;
  const auto config = home.config_home() / "app.velmoran.oxle";
  auto path = platform::default_key_file();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, home.data_home() / "app.velmoran.oxle" / "data-protection.key");
  auto file = platform::key_file_store(*path);

  FakeKeyring keyring;
  // The keyring answers but is empty, so the new key is stored there and no file appears.
  auto in_keyring = platform::load_or_create_key(keyring, *file);
  ASSERT_TRUE(in_keyring);
  EXPECT_EQ(keyring.key, *in_keyring);
  EXPECT_FALSE(fs::exists(*path));

  FakeKeyring silent;
  silent.answers = false;
  auto in_file = platform::load_or_create_key(silent, *file);
  ASSERT_TRUE(in_file);
  EXPECT_NE(*in_file, *in_keyring);
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // The file holds the bare 32 bytes of the key, so its mode and that of its folder must keep
  // other users out.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(path->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(config)) << "the key never lives in the configuration folder";

  EXPECT_EQ(platform::load_or_create_key(silent, *file), in_file) << "the file's key stays";
  FakeKeyring empty;
  EXPECT_EQ(platform::load_or_create_key(empty, *file), in_file)
      << "an existing key file is not shadowed by a new keyring key";
  EXPECT_FALSE(empty.key);
  // A key already in the keyring wins even though the file exists; the file's key is then what
  // other_keys reports.
  EXPECT_EQ(platform::load_or_create_key(keyring, *file), in_keyring);
  EXPECT_EQ(platform::other_keys(keyring, *file, *in_keyring), std::vector{*in_file});
}

TEST(UserKey, SecretsProtectedWhileTheKeyringWasAwayStayReadable) {
  test::TempHome home;
  auto file = platform::key_file_store(home.data_home() / "k");
  FakeKeyring keyring;
  keyring.answers = false;
  platform::set_data_key_stores(&keyring, file.get());
  auto sealed = dpapi_protect("token", false);
  ASSERT_TRUE(sealed);
  keyring.answers = true;
  // The keyring is back with a key of its own, which differs from the one in the file. New secrets
  // use it, and opening the older one has to fall back to the file's key.
  keyring.key.emplace();
  keyring.key->fill(7);
  EXPECT_EQ(dpapi_unprotect(*sealed, false), "token");
  auto newer = dpapi_protect("newer", false);
  ASSERT_TRUE(newer);
  EXPECT_EQ(dpapi_unprotect(*newer, false), "newer");
  // There is no fixture to do this, and both stores are locals of this test.
  platform::set_data_key_stores(nullptr, nullptr);
}

}  // namespace
}  // namespace oxle::data_protection
