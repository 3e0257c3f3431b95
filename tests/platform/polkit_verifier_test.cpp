// The polkit verifier against a real polkitd. tests/platform/polkit_check.sh sets up a private
// system bus with polkitd and rules, then runs `PolkitRealCheck` as unprivileged users with the
// answer each should get in OXLE_POLKIT_EXPECT; without that variable the case is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/user_verifier.h"
#include "vault/verification.h"

namespace oxle::platform {
namespace {

std::string outcome(const std::expected<bool, VerifyError>& answer) {
  if (answer) return *answer ? "granted" : "refused";
  switch (answer.error().kind) {
    case VerifyFailure::NoAgent:
      return "no-agent";
    case VerifyFailure::NoService:
      return "no-service";
    case VerifyFailure::NotRegistered:
      return "not-registered";
    case VerifyFailure::NoAuthority:
      return "no-authority: " + answer.error().detail;
    case VerifyFailure::CheckFailed:
      break;
  }
  return "check-failed: " + answer.error().detail;
}

TEST(PolkitRealCheck, AnswersAsThePolicyAndRulesSay) {
  const char* expect = std::getenv("OXLE_POLKIT_EXPECT");
  if (!expect) GTEST_SKIP() << "run by tests/platform/polkit_check.sh";
  const char* action = std::getenv("OXLE_POLKIT_ACTION");
  auto verifier = polkit_user_verifier(action ? action : std::string(kUnlockVaultAction));
  EXPECT_EQ(outcome(verifier->verify_user()), expect);
}

TEST(PolkitVerifier, WithoutASystemBusThereIsNoAuthority) {
  // The bus connection is made once per process; this test's process makes the first.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/oxle-test-bus", 1);
  auto answer = polkit_user_verifier(std::string(kUnlockVaultAction))->verify_user();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, VerifyFailure::NoAuthority);
  EXPECT_EQ(vault::verification_error_text(answer.error()),
            "Failed to get factory: Error initializing authority: Could not connect: No such file "
            "or directory");
}

}  // namespace
}  // namespace oxle::platform
