// Per-user protection of secrets, carried as standard Base64 text.
//
// Blob layout (version 1): one version byte 0x01, the 24-byte XChaCha20-Poly1305 nonce, then
// the ciphertext followed by its 16-byte tag. The associated data is the version byte followed by
// the vault entropy when that option is set, so a blob made with one option never opens with the
// other. The key is the current user's (see platform/key_store.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/base64.h"

namespace oxle::data_protection {

// The start of an encrypted vault payload, which only the vault's own commands may open.
inline constexpr std::string_view kVaultPrefix = "OXLE_VAULT_V2:";

// The protected text of `text`, or "Encryption failed". `vault_entropy` adds the vault's fixed
// entropy; unprotecting must use the same option.
std::expected<std::string, std::string> dpapi_protect(std::string_view text, bool vault_entropy);
// The plain text, or "Invalid base64 data", "Decryption failed", or the UTF-8 decoder's message.
std::expected<std::string, std::string> dpapi_unprotect(std::string_view protected_text,
                                                        bool vault_entropy);

// The commands' forms: no entropy, and vault payloads refused.
std::expected<std::string, std::string> protect_data(std::string_view data);
std::expected<std::string, std::string> unprotect_data(std::string_view data);

// Canonical padded standard Base64 only: no white space, no missing padding, unused bits zero
// (the encoding is encode_base64, of commands/base64.h).
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace oxle::data_protection
