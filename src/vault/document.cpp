/*
 * Turns a plain vault document into its stored text and back, and checks the document's shape.
 * Decoding picks the form by the prefix, decrypts, then validates, so a text that decrypts to
 * something else still counts as unreadable. Encoding always writes the prefixed form, which moves
 * an older file to it at its next save. Parser messages are stripped of quoted input before they
 * leave as errors.
 */
#include "vault/document.h"

#include <array>

#include "commands/json.h"
#include "data_protection/data_protection.h"
#include "storage/text.h"

namespace oxle::vault {
namespace {

using data_protection::kVaultPrefix;

// What the JSON reader names after "; expected " (its token kinds).
constexpr std::array<std::string_view, 16> kExpectedTokens{"<uninitialized>",
                                                           "true literal",
                                                           "false literal",
                                                           "null literal",
                                                           "string literal",
                                                           "number literal",
                                                           "'['",
                                                           "'{'",
                                                           "']'",
                                                           "'}'",
                                                           "':'",
                                                           "','",
                                                           "<parse error>",
                                                           "end of input",
                                                           "'[', '{', or a literal",
                                                           "unknown token"};

constexpr std::string_view kLastRead = "; last read: '";

}  // namespace

std::string parse_message_without_content(std::string_view message) {
  // The first match counts, because the quoted piece may hold this same marker; cutting at a later
  // one would leave document text in the error.
  const auto at = message.find(kLastRead);
  if (at == std::string_view::npos) return std::string(message);
  // The piece read runs to the end, or to the "; expected ..." that the reader adds after it;
  // the piece itself may hold anything, so only a known ending counts.
  const std::string_view rest = message.substr(at + kLastRead.size());
  for (std::string_view token : kExpectedTokens) {
    // The closing quote is part of the ending. A rest of "x'; expected ']'" matches the token
    // "']'", so the message keeps "; expected ']'" and loses the x.
    const std::string ending = "'; expected " + std::string(token);
    if (rest.size() >= ending.size() && rest.ends_with(ending))
      return std::string(message.substr(0, at)) + "; expected " + std::string(token);
  }
  // Without a known ending, everything from the marker on is dropped, at the cost of a less exact
  // message.
  return std::string(message.substr(0, at));
}

std::expected<void, std::string> validate_vault_document(std::string_view text) {
  // The marks are skipped for the check only; decode_vault_payload returns the decrypted text with
  // them still in place.
  const std::string_view body = storage::strip_leading_boms(text);
  Json document;
  try {
    document = Json::parse(body);
  } catch (const Json::exception&) {
    return std::unexpected(
        parse_message_without_content(storage::json_error(body).value_or("invalid JSON")));
  }
  if (!document.is_array()) return std::unexpected(std::string("Invalid Vault document"));
  // An empty array has no item to fail, so "[]" is a valid document.
  for (const Json& item : document) {
    const auto is = [&](const char* key, auto test) {
      const auto it = item.find(key);
      return it != item.end() && test(*it);
    };
    const auto text_value = [](const Json& v) { return v.is_string(); };
    const auto list_value = [](const Json& v) { return v.is_array(); };
    // The object test stands first, so the key lookups run on objects only. One bad item refuses
    // the whole document.
    if (!item.is_object() || !is("id", text_value) || !is("title", text_value) ||
        !is("currentInfo", text_value) || !is("history", list_value))
      return std::unexpected(std::string("Invalid Vault item. Original files were preserved."));
  }
  return {};
}

std::expected<std::string, std::string> decode_vault_payload(std::string_view stored) {
  // Only a text longer than the prefix's 13 letters can carry it; the bare prefix is the
  // current form with an empty payload, which fails to decrypt.
  const bool prefixed = stored.starts_with(kVaultPrefix);
  // The flag must match the one used for protecting: true for the prefixed form, as in
  // encode_vault_payload, and false for the older one.
  auto plain = prefixed ? data_protection::dpapi_unprotect(stored.substr(kVaultPrefix.size()), true)
                        : data_protection::dpapi_unprotect(stored, false);
  if (!plain) return std::unexpected(plain.error());
  if (auto valid = validate_vault_document(*plain); !valid) return std::unexpected(valid.error());
  return plain;
}

// Costs a full decryption and parse. The vault's save passes this test to the atomic write for
// judging the previous file.
bool is_valid_vault_payload(std::string_view stored) {
  return decode_vault_payload(stored).has_value();
}

// Does not check the document; callers validate it first, as vault_write does, or pass text that
// decode_vault_payload returned.
std::expected<std::string, std::string> encode_vault_payload(std::string_view plain) {
  auto protected_text = data_protection::dpapi_protect(plain, true);
  if (!protected_text) return std::unexpected(protected_text.error());
  return std::string(kVaultPrefix) + *protected_text;
}

}  // namespace oxle::vault
