#include "vault/session.h"

namespace oxle::vault {

// Beginning and locking run even on a poisoned lock: they only close the session. Completing
// does not unlock one, since reads and writes refuse to work under it anyway.
std::uint64_t VaultSession::begin_unlock() {
  auto guard = storage::lock_ignoring_poison(mutex_);
  unlocked_ = false;
  return ++generation_;
}

void VaultSession::complete_unlock(std::uint64_t generation, bool verified) {
  auto guard = storage::lock_ignoring_poison(mutex_);
  if (generation != generation_) return;
  unlocked_ = verified && !mutex_.poisoned();
}

void VaultSession::lock() {
  auto guard = storage::lock_ignoring_poison(mutex_);
  ++generation_;
  unlocked_ = false;
}

std::expected<storage::PoisonGuard, std::string> VaultSession::hold() {
  return storage::lock_or_error(mutex_);
}

VaultSession& vault_session() {
  static VaultSession session;
  return session;
}

}  // namespace oxle::vault
