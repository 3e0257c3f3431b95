// The unlock: the system confirms the user, and in the same step the session opens or stays
// closed. One verification at a time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/prompt_window.h"
#include "commands/services.h"
#include "platform/user_verifier.h"
#include "vault/session.h"

namespace oxle::vault {

inline constexpr std::string_view kVerificationInProgress =
    "User verification is already in progress";

// The error text shown for a verifier failure.
std::string verification_error_text(const platform::VerifyError& error);

// Runs the verification (blocking) and completes the session's new attempt with its outcome:
// true when the user was confirmed, false when not, or the error text. Auto-dismiss and the
// window's stay-on-top are off while the prompt is open; the window gets the focus before and
// after. `window` and `flags` may be null.
std::expected<bool, std::string> verify_user(VaultSession& session,
                                             platform::UserVerifier* verifier, PromptWindow* window,
                                             WindowFlags* flags);

}  // namespace oxle::vault
