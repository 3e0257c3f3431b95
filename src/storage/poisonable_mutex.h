// A mutex that remembers a holder that left by an exception, so later callers fail instead of
// working on state that may have been left half-changed. std::mutex has no such notion.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

namespace oxle::storage {

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

// A mutex that stays poisoned for the rest of the run once a holder left by an exception.
class PoisonableMutex {
 public:
  PoisonableMutex() = default;
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  bool poisoned() const { return poisoned_.load(); }

 private:
  friend class PoisonGuard;
  friend std::expected<class PoisonGuard, std::string> lock_or_error(PoisonableMutex& m);
  friend class PoisonGuard lock_ignoring_poison(PoisonableMutex& m);
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// Holds the lock; `lock_or_error()` gives the guard or "poisoned lock: another task failed inside".
class PoisonGuard {
 public:
  PoisonGuard(PoisonGuard&& other) noexcept;
  PoisonGuard& operator=(PoisonGuard&& other) noexcept;
  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;
  ~PoisonGuard();

 private:
  friend std::expected<PoisonGuard, std::string> lock_or_error(PoisonableMutex& m);
  friend PoisonGuard lock_ignoring_poison(PoisonableMutex& m);
  explicit PoisonGuard(PoisonableMutex& m);
  void release();

  PoisonableMutex* mutex_ = nullptr;
  // Exceptions in flight when the guard was made: more at destruction means this holder is
  // being unwound.
  int exceptions_at_entry_ = 0;
};

std::expected<PoisonGuard, std::string> lock_or_error(PoisonableMutex& m);
// Holds the lock whether or not it is poisoned, for work that must run even then (closing a
// session that a failed holder left behind).
PoisonGuard lock_ignoring_poison(PoisonableMutex& m);

}  // namespace oxle::storage
