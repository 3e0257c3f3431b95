/*
 * Ties a mutex to a movable guard that unlocks it on destruction and poisons it when an exception
 * is unwinding the holder. Both lock functions take the mutex before making the guard, which then
 * owns the unlock.
 */
#include "storage/poisonable_mutex.h"

namespace oxle::storage {

PoisonGuard::PoisonGuard(PoisonableMutex& m)
    : mutex_(&m), exceptions_at_entry_(std::uncaught_exceptions()) {}

PoisonGuard::PoisonGuard(PoisonGuard&& other) noexcept
    : mutex_(other.mutex_), exceptions_at_entry_(other.exceptions_at_entry_) {
  other.mutex_ = nullptr;
}

PoisonGuard& PoisonGuard::operator=(PoisonGuard&& other) noexcept {
  if (this != &other) {
    release();
    mutex_ = other.mutex_;
    exceptions_at_entry_ = other.exceptions_at_entry_;
    other.mutex_ = nullptr;
  }
  return *this;
}

PoisonGuard::~PoisonGuard() { release(); }

void PoisonGuard::release() {
  if (mutex_ == nullptr) return;
  // Compares counts, so a guard made during another unwinding (1 at entry, 1 at exit) does not
  // poison. The flag is set before unlocking, so the next holder sees it.
  if (std::uncaught_exceptions() > exceptions_at_entry_) mutex_->poisoned_.store(true);
  mutex_->mutex_.unlock();
  mutex_ = nullptr;
}

std::expected<PoisonGuard, std::string> lock_or_error(PoisonableMutex& m) {
  m.mutex_.lock();
  if (m.poisoned_) {
    m.mutex_.unlock();
    return std::unexpected(std::string(kPoisonedLock));
  }
  return PoisonGuard(m);
}

PoisonGuard lock_ignoring_poison(PoisonableMutex& m) {
  m.mutex_.lock();
  return PoisonGuard(m);
}

}  // namespace oxle::storage
