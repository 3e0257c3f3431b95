/*
 * Checks how verify_user turns the answer of a scripted verifier into a result and into an open or
 * locked VaultSession. The fixture's verify() passes the same session, verifier, window and flags,
 * so what one attempt leaves behind carries into the next within a test. The `during` hook runs in
 * the middle of an attempt, where tests lock the session, start a second attempt, read a flag or
 * throw.
 */
#include "vault/verification.h"

#include "support/fake_services.h"
#include "vault/vault_file.h"
#include "vault_fixture.h"

namespace oxle::vault {
namespace {

using platform::VerifyError;
using platform::VerifyFailure;

class Verification : public test::VaultTest {
 protected:
  VaultSession session;
  oxle::test::FakeUserVerifier verifier;
  oxle::test::FakePromptWindow window;
  WindowFlags flags;

  std::expected<bool, std::string> verify() {
    return verify_user(session, &verifier, &window, &flags);
  }
  // Judges by whether a read succeeds, so the tests rest on the effect of the lock and not on the
  // session's internals.
  bool is_open() { return vault_read(session).has_value(); }
};

TEST_F(Verification, TheAnswerOpensOrKeepsClosedTheSession) {
  verifier.answer = true;
  EXPECT_EQ(verify(), true);
  EXPECT_TRUE(is_open());
  // The session is still open from the first attempt, so the closed state below must come from the
  // second.
  verifier.answer = false;
  EXPECT_EQ(verify(), false);
  EXPECT_FALSE(is_open()) << "a new attempt locks first";
}

TEST_F(Verification, FailuresAreErrorsWithTheirTextsAndLeaveTheVaultLocked) {
  struct Case {
    VerifyError error;
    const char* text;
  };
  // The details given with NoService and NotRegistered do not appear in the texts, whereas
  // NoAuthority and CheckFailed put a prefix before theirs.
  const Case cases[] = {
      {{VerifyFailure::NoAgent, {}},
       "No authentication agent is running to confirm it is you. Start your desktop's polkit "
       "agent and try again."},
      {{VerifyFailure::NoService, "The name is not activatable"},
       "The system's authentication service (polkit) is not running, so the Vault cannot be "
       "unlocked."},
      {{VerifyFailure::NotRegistered, "Action app.velmoran.oxle.unlock-vault is not registered"},
       "The Vault's unlock action is not registered with polkit. Install Oxle with its package "
       "or its install script."},
      {{VerifyFailure::NoAuthority, "Could not connect: No such file or directory"},
       "Failed to get factory: Could not connect: No such file or directory"},
      {{VerifyFailure::CheckFailed, "Timeout was reached"},
       "Error getting verification result: Timeout was reached"},
  };
  for (const auto& c : cases) {
    // Opens the vault without a prompt, so that there is something to lock; on a closed session
    // the check after the failure would prove nothing.
    session.complete_unlock(session.begin_unlock(), true);
    verifier.answer = std::unexpected(c.error);
    EXPECT_EQ(verify(), std::unexpected(std::string(c.text)));
    EXPECT_FALSE(is_open()) << c.text;
  }
  EXPECT_EQ(verify_user(session, nullptr, nullptr, nullptr),
            std::unexpected(std::string("Failed to get factory: no verifier is available")));
}

TEST_F(Verification, ALockWhileThePromptIsOpenWinsOverAPassedPrompt) {
  verifier.answer = true;
  // The lock falls inside the attempt. The call still reports that the user passed, so a true
  // result does not prove that the vault is open.
  verifier.during = [&] { session.lock(); };
  EXPECT_EQ(verify(), true);
  EXPECT_EQ(vault_read(session), std::unexpected(std::string(kAuthenticationRequired)));
}

TEST_F(Verification, ASecondVerificationWhileOneRunsFailsAtOnceAndChangesNothing) {
  verifier.answer = true;
  // Starts out holding false, so the comparison with the error below cannot pass unless the nested
  // call ran.
  std::expected<bool, std::string> second;
  verifier.during = [&] {
    verifier.during = nullptr;
    second = verify();
  };
  EXPECT_EQ(verify(), true);
  EXPECT_EQ(second, std::unexpected(std::string(kVerificationInProgress)));
  // One question in all: the second call returned before it reached the verifier.
  EXPECT_EQ(verifier.asked, 1);
  // Had the second call begun an attempt of its own, the first could not have unlocked.
  EXPECT_TRUE(is_open());
  // The flag is free again.
  EXPECT_EQ(verify(), true);
}

TEST_F(Verification, AutoDismissAndStayOnTopAreOffOnlyWhileThePromptIsOpen) {
  // Starting from false as well shows that the earlier value comes back, not simply true.
  for (bool before : {true, false}) {
    flags.auto_dismiss = before;
    window.calls.clear();
    std::optional<bool> during;
    verifier.answer = false;
    verifier.during = [&] { during = flags.auto_dismiss.load(); };
    EXPECT_EQ(verify(), false);
    EXPECT_EQ(during, false);
    EXPECT_EQ(flags.auto_dismiss.load(), before);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"open", "focus", "closed", "focus"}));
  }
}

TEST_F(Verification, AVerifierThatThrowsStillEndsTheAttempt) {
  // An open session and a raised flag make both the relocking and the restoring visible after the
  // throw.
  session.complete_unlock(session.begin_unlock(), true);
  flags.auto_dismiss = true;
  verifier.during = [] { throw std::runtime_error("boom"); };
  EXPECT_EQ(verify(),
            std::unexpected(std::string(
                "Error getting verification result: the verification ended unexpectedly")));
  EXPECT_TRUE(flags.auto_dismiss.load());
  EXPECT_FALSE(is_open());
  verifier.during = nullptr;
  verifier.answer = true;
  // Passes only if the exception left no attempt marked as running.
  EXPECT_EQ(verify(), true);
}

}  // namespace
}  // namespace oxle::vault
