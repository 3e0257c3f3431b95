// The vault session: whether the vault is unlocked. Created locked at every start; nothing of it
// is stored. Only a verification of the current attempt unlocks it, so a lock, or a newer
// attempt, that comes while a verification runs wins over its late result.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "storage/poisonable_mutex.h"

namespace oxle::vault {

class VaultSession {
 public:
  // A new attempt: the session becomes locked; gives the attempt's generation.
  std::uint64_t begin_unlock();
  // Unlocks when `generation` is still the current one and the user was verified.
  void complete_unlock(std::uint64_t generation, bool verified);
  void lock();

  // Held by the vault's reads and writes for their whole run; a lock waits for them. Gives
  // "poisoned lock: another task failed inside" when an earlier holder failed inside.
  std::expected<storage::PoisonGuard, std::string> hold();
  // Only under `hold()`.
  bool unlocked() const { return unlocked_; }

 private:
  storage::PoisonableMutex mutex_;
  std::uint64_t generation_ = 0;
  bool unlocked_ = false;
};

// The program's one session.
VaultSession& vault_session();

}  // namespace oxle::vault
