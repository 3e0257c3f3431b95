// Where the per-user data-protection key lives: the user's Secret Service keyring, or a key file
// readable only by the user when no keyring answers. Never inside the configuration folder, so a
// copied portable folder cannot be decrypted elsewhere.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oxle::platform {

using DataKey = std::array<unsigned char, 32>;

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored key, nothing when none is stored yet, or an error when the store cannot answer.
  virtual std::expected<std::optional<DataKey>, std::string> load() = 0;
  // Stores `key` unless one is there already; gives the key that is stored afterwards.
  virtual std::expected<DataKey, std::string> store(const DataKey& key) = 0;
};

// The default collection of the Secret Service, used only when it is already unlocked (an
// unlock would prompt); every call is cancelled after `timeout`.
std::unique_ptr<KeyStore> secret_service_key_store(std::chrono::milliseconds timeout);
// A 32-byte file, mode 0600 in a folder of mode 0700.
std::unique_ptr<KeyStore> key_file_store(std::filesystem::path file);
// $XDG_DATA_HOME/app.velmoran.oxle/data-protection.key
std::expected<std::filesystem::path, std::string> default_key_file();

// The key from the two stores: the keyring's key wins; then an existing key file; a new key goes
// to the keyring when it answers, else to the key file. An existing key file is never shadowed
// by a new keyring key, so what it protected stays readable.
std::expected<DataKey, std::string> load_or_create_key(KeyStore& keyring, KeyStore& file);
// The keys of the two stores other than `primary`. A keyring that was locked or absent for a
// while makes secrets of that time depend on the key file, and the other way round.
std::vector<DataKey> other_keys(KeyStore& keyring, KeyStore& file, const DataKey& primary);

// The key of the current user (keyring, else the default key file), created on first use and
// kept in memory for the rest of the run.
std::expected<DataKey, std::string> user_data_key();
// The current user's other keys, tried when `primary` does not open a blob.
std::vector<DataKey> user_other_keys(const DataKey& primary);

// For tests: stores used in place of the session keyring and the default key file (nullptr for
// both restores them). Nothing is kept in memory while they are in place.
void set_data_key_stores(KeyStore* keyring, KeyStore* file);

}  // namespace oxle::platform
