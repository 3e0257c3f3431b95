// Reading and writing the vault file for an unlocked session.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "vault/session.h"

namespace oxle::vault {

inline constexpr std::string_view kAuthenticationRequired = "Vault authentication required";
inline constexpr std::string_view kCannotRecover =
    "Cannot decrypt or recover Vault. Original files were preserved.";

// The plain document: "[]" before the first write; else the first of `vault.json` and its
// backup that decodes, saved again as a fresh `vault.json` before it is returned.
std::expected<std::string, std::string> vault_read(VaultSession& session);
// Checks and saves `content` as the new `vault.json`.
std::expected<void, std::string> vault_write(VaultSession& session, std::string_view content);

}  // namespace oxle::vault
