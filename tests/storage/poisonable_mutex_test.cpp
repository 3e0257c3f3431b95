/*
 * Checks a mutex that refuses further use once a holder has left by an exception. lock_or_error
 * returns either a guard, which unlocks when it goes out of scope, or an error once the mutex is
 * poisoned.
 */
#include "storage/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace oxle::storage {
namespace {

TEST(PoisonableMutex, AHolderLeavingByExceptionPoisonsItForGood) {
  PoisonableMutex m;
  {
    auto guard = lock_or_error(m);
    ASSERT_TRUE(guard);
  }
  EXPECT_FALSE(m.poisoned());

  EXPECT_THROW(
      {
        auto guard = lock_or_error(m);
        ASSERT_TRUE(guard);
        throw std::runtime_error("inside");
      },
      std::runtime_error);
  EXPECT_TRUE(m.poisoned());
  // Tried twice, because a refused attempt must neither clear the poison nor leave the mutex
  // locked.
  for (int i = 0; i < 2; ++i) {
    auto again = lock_or_error(m);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

TEST(PoisonableMutex, AGuardMadeDuringUnwindingPoisonsOnlyWhenItsOwnHolderThrows) {
  PoisonableMutex m;
  // The guard is both made and released during unwinding, so an exception being in flight at
  // release is not enough to poison; it must have started while the guard was held.
  struct Cleanup {
    PoisonableMutex& m;
    ~Cleanup() { auto guard = lock_or_error(m); }  // runs while an exception is in flight
  };
  try {
    Cleanup c{m};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.poisoned());
}

TEST(PoisonableMutex, ExcludesOtherThreadsAndMovesOwnership) {
  PoisonableMutex m;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        auto guard = lock_or_error(m);
        // The lock must pass to moved and stay held during the increment, and the emptied guard
        // must not unlock again. Four threads of 1000 rounds then give exactly 4000.
        auto moved = std::move(*guard);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  EXPECT_FALSE(m.poisoned());
}

}  // namespace
}  // namespace oxle::storage
