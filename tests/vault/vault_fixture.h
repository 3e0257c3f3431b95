// A temporary home with the data-protection key in a key file there (no keyring), and the vault
// folder's paths.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/key_store.h"
#include "support/temp_home.h"

namespace oxle::vault::test {

// Lets vault tests run without a system keyring, on paths inside a temporary home. SilentKeyring
// answers both load and store with an error, not with an empty result, and VaultTest registers it
// beside a key-file store. SetUp installs the two as raw pointers, and TearDown puts null in their
// place while the fixture still owns them.
class SilentKeyring : public platform::KeyStore {
 public:
  std::expected<std::optional<platform::DataKey>, std::string> load() override {
    return std::unexpected(std::string("no Secret Service"));
  }
  std::expected<platform::DataKey, std::string> store(const platform::DataKey&) override {
    return std::unexpected(std::string("no Secret Service"));
  }
};

class VaultTest : public ::testing::Test {
 protected:
  // Declared first, because the initialisers of key_file and folder below read it.
  oxle::test::TempHome home;
  SilentKeyring keyring;
  std::unique_ptr<platform::KeyStore> key_file =
      platform::key_file_store(home.data_home() / "app.velmoran.oxle" / "data-protection.key");
  std::filesystem::path folder = home.config_home() / "app.velmoran.oxle" / "data" / "vault";
  std::filesystem::path file = folder / "vault.json";
  std::filesystem::path backup = folder / "vault.json.bak";

  void SetUp() override { platform::set_data_key_stores(&keyring, key_file.get()); }
  void TearDown() override { platform::set_data_key_stores(nullptr, nullptr); }

  // The names in the vault folder.
  std::set<std::string> names() const {
    std::set<std::string> out;
    std::error_code ec;
    // With the error_code overload a missing folder yields an end iterator instead of an
    // exception, so the result is an empty set.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      out.insert(e.path().filename().string());
    return out;
  }
};

}  // namespace oxle::vault::test
