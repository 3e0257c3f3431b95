// Doubles of the platform facilities that would leave the process or depend on the moment:
// the per-user key stores and the wall clock.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/key_store.h"

namespace oxle::test {

// A key store in memory; `answers` false makes it fail as a locked or absent keyring does.
class MemoryKeyStore : public platform::KeyStore {
 public:
  bool answers = true;
  std::optional<platform::DataKey> key;
  std::expected<std::optional<platform::DataKey>, std::string> load() override {
    if (!answers) return std::unexpected(std::string("The key store does not answer."));
    return key;
  }
  std::expected<platform::DataKey, std::string> store(const platform::DataKey& k) override {
    if (!answers) return std::unexpected(std::string("The key store does not answer."));
    if (!key) key = k;
    return *key;
  }
};

// A clock that starts at a fixed moment and moves one microsecond per reading, so identifiers
// made from it are distinct and the same on every run.
class SteppingClock : public platform::Clock {
 public:
  platform::UnixNanos now = static_cast<platform::UnixNanos>(1766059200) * 1'000'000'000u;
  std::expected<platform::UnixNanos, std::string> unix_nanos() override {
    now += 1000;
    return now;
  }
};

}  // namespace oxle::test
