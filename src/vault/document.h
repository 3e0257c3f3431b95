// The vault file's format and the check of its plain document.
//
// The file holds "OXLE_VAULT_V2:" and the protected text (made with the vault entropy) of the
// plain document, a JSON array of items. An older form, the protected text alone made without
// entropy, is still read.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace oxle::vault {

// The items' shape: `id`, `title` and `currentInfo` strings and a `history` array; every other
// key passes through. Errors: the parser's message (without any text of the document),
// "Invalid Vault document", "Invalid Vault item. Original files were preserved.".
std::expected<void, std::string> validate_vault_document(std::string_view text);

// The plain document of a stored text, or the data-protection or document error.
std::expected<std::string, std::string> decode_vault_payload(std::string_view stored);
bool is_valid_vault_payload(std::string_view stored);

// The stored text of a plain document, or "Encryption failed".
std::expected<std::string, std::string> encode_vault_payload(std::string_view plain);

// The parser's message for text that is not JSON, without the quoted piece of the text it
// last read: a decrypted document must never show its content in an error.
std::string parse_message_without_content(std::string_view message);

}  // namespace oxle::vault
