/*
 * Checks when a vault session is open and what closes it. Each begin_unlock gives a token, and
 * complete_unlock opens the session only for the latest token, with a positive answer and no lock
 * in between. Reads and writes go through the same session, and hold keeps it for as long as the
 * returned guard lives.
 */
#include "vault/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vault/vault_file.h"
#include "vault_fixture.h"

namespace oxle::vault {
namespace {

class Session : public test::VaultTest {
 protected:
  VaultSession session;
  // Asks by reading the vault. No test here stores a document, so an open session reads the empty
  // list and a closed one gives an error.
  bool is_open() { return vault_read(session).has_value(); }
};

TEST_F(Session, OnlyTheCurrentAttemptUnlocks) {
  EXPECT_FALSE(is_open());
  const auto first = session.begin_unlock();
  session.complete_unlock(first, false);
  EXPECT_FALSE(is_open());

  // A lock between begin and complete wins over the late verification.
  const auto second = session.begin_unlock();
  session.lock();
  session.complete_unlock(second, true);
  EXPECT_FALSE(is_open());

  // So does a newer attempt; and the newer one still unlocks.
  const auto older = session.begin_unlock();
  const auto newer = session.begin_unlock();
  session.complete_unlock(older, true);
  EXPECT_FALSE(is_open());
  session.complete_unlock(newer, true);
  EXPECT_TRUE(is_open());

  // A new attempt closes an open session at once.
  const auto again = session.begin_unlock();
  EXPECT_FALSE(is_open());
  session.complete_unlock(again, true);
  session.lock();
  EXPECT_FALSE(is_open());
}

TEST_F(Session, ALockWaitsForARunningRead) {
  session.complete_unlock(session.begin_unlock(), true);
  auto held = session.hold();
  ASSERT_TRUE(held);
  std::atomic<bool> locked{false};
  std::thread locker([&] {
    session.lock();
    locked = true;
  });
  // A lock that did not wait for the guard would have time to set the flag here.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(locked);
  { auto release = std::move(*held); }
  // The guard was moved into the block above and destroyed at its end. Joining while it was still
  // held would wait forever.
  locker.join();
  EXPECT_FALSE(is_open());
}

TEST_F(Session, AFailureInsideLeavesASessionThatOnlyLocks) {
  session.complete_unlock(session.begin_unlock(), true);
  try {
    // The guard is destroyed while the exception passes through, and that marks the session as
    // poisoned.
    auto held = session.hold();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  const auto poisoned = std::unexpected(std::string("poisoned lock: another task failed inside"));
  EXPECT_EQ(vault_read(session), poisoned);
  EXPECT_EQ(vault_write(session, "[]"), poisoned);
  session.lock();
  // A complete and correct unlock does not clear the mark, so the session stays unusable for reads
  // and writes.
  session.complete_unlock(session.begin_unlock(), true);
  EXPECT_EQ(vault_read(session), poisoned);
}

}  // namespace
}  // namespace oxle::vault
