// The system's check that the signed-in user is at the keyboard (the vault's unlock). On Linux it
// is polkit: an authorization check of the program's own action, whose policy asks the user to
// authenticate as themselves every time; the desktop's polkit agent shows the prompt.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace oxle::platform {

// The polkit action of the vault's unlock. It never changes: its policy file is installed under
// this name.
inline constexpr std::string_view kUnlockVaultAction = "app.velmoran.oxle.unlock-vault";

enum class VerifyFailure {
  NoAgent,        // no authentication agent could ask the user
  NoService,      // the authentication service is not running
  NotRegistered,  // the action is unknown to the service
  NoAuthority,    // the service cannot be reached at all (`detail` says why)
  CheckFailed,    // the check failed otherwise (`detail` says why)
};

struct VerifyError {
  VerifyFailure kind;
  std::string detail;
};

class UserVerifier {
 public:
  virtual ~UserVerifier() = default;
  // Asks the user to confirm who they are and waits for the answer: true when confirmed, false
  // when they dismissed the prompt or were refused.
  virtual std::expected<bool, VerifyError> verify_user() = 0;
};

// The polkit check of `action` for this process, user interaction allowed.
std::unique_ptr<UserVerifier> polkit_user_verifier(std::string action);
// The program's verifier: polkit with the unlock action.
UserVerifier& system_user_verifier();

}  // namespace oxle::platform
