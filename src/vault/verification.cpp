/*
 * Runs one user verification at a time and feeds its result to the vault session. An atomic flag
 * admits a single caller; scope objects then lock the session, suspend auto-dismiss and mark the
 * prompt open, and undo or complete their part on leaving, also when something throws. The session
 * therefore opens only through the end of an attempt that was marked as verified.
 */
#include "vault/verification.h"

#include <atomic>

#include "window/auto_dismiss.h"

namespace oxle::vault {
namespace {

std::atomic<bool>& biometrics_in_progress() {
  static std::atomic<bool> flag{false};
  return flag;
}

// The window is an ordinary window for as long as the prompt is open, by whatever road it ends.
class PromptOpen {
 public:
  explicit PromptOpen(PromptWindow* window) : window_(window) {
    if (window_) window_->set_prompt_open(true);
  }
  ~PromptOpen() {
    if (window_) window_->set_prompt_open(false);
  }
  PromptOpen(const PromptOpen&) = delete;
  PromptOpen& operator=(const PromptOpen&) = delete;

 private:
  PromptWindow* window_;
};

// Completes the attempt (false unless told otherwise) and frees the flag on every road.
class Attempt {
 public:
  // Starting the attempt locks the session at once, so asking again while unlocked closes the
  // vault until the user is confirmed.
  explicit Attempt(VaultSession& session)
      : session_(session), generation_(session.begin_unlock()) {}
  ~Attempt() {
    // The session is completed before the flag is freed. In the other order a new attempt could
    // raise the generation in between, and this result would be dropped as stale.
    session_.complete_unlock(generation_, verified_);
    biometrics_in_progress().exchange(false);
  }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  void set_verified(bool verified) { verified_ = verified; }

 private:
  VaultSession& session_;
  std::uint64_t generation_;
  bool verified_ = false;
};

std::expected<bool, std::string> ask(platform::UserVerifier* verifier) {
  if (!verifier)
    return std::unexpected(verification_error_text(
        {platform::VerifyFailure::NoAuthority, "no verifier is available"}));
  // An exception from the verifier becomes an ordinary error text, so callers handle one kind of
  // failure.
  try {
    auto answer = verifier->verify_user();
    if (!answer) return std::unexpected(verification_error_text(answer.error()));
    return *answer;
  } catch (...) {
    return std::unexpected(verification_error_text(
        {platform::VerifyFailure::CheckFailed, "the verification ended unexpectedly"}));
  }
}

}  // namespace

std::string verification_error_text(const platform::VerifyError& error) {
  using platform::VerifyFailure;
  switch (error.kind) {
    case VerifyFailure::NoAgent:
      return "No authentication agent is running to confirm it is you. Start your desktop's "
             "polkit agent and try again.";
    case VerifyFailure::NoService:
      return "The system's authentication service (polkit) is not running, so the Vault cannot "
             "be unlocked.";
    case VerifyFailure::NotRegistered:
      return "The Vault's unlock action is not registered with polkit. Install Oxle with its "
             "package or its install script.";
    case VerifyFailure::NoAuthority:
      return "Failed to get factory: " + error.detail;
    case VerifyFailure::CheckFailed:
      break;
  }
  return "Error getting verification result: " + error.detail;
}

std::expected<bool, std::string> verify_user(VaultSession& session,
                                             platform::UserVerifier* verifier, PromptWindow* window,
                                             WindowFlags* flags) {
  bool idle = false;
  // Test and set are one step, so of two simultaneous callers just one gets through. The Attempt
  // is made only afterwards: a refused caller must neither lock the session nor free the other's
  // flag.
  if (!biometrics_in_progress().compare_exchange_strong(idle, true))
    return std::unexpected(std::string(kVerificationInProgress));
  Attempt attempt(session);
  std::expected<bool, std::string> outcome;
  {
    // The inner block ends both scopes before the second focus call: first the prompt mark is
    // taken back, then auto-dismiss resumes.
    window::AutoDismissSuspension suspended(flags);
    PromptOpen prompt(window);
    if (window) window->focus();
    outcome = ask(verifier);
  }
  if (window) window->focus();
  // An error counts as not verified. The session is completed when attempt is destroyed on return,
  // before the caller can act on the answer.
  attempt.set_verified(outcome.value_or(false));
  return outcome;
}

}  // namespace oxle::vault
