/*
 * Encrypts text under the user's data key with XChaCha20-Poly1305 and carries it as base64. The
 * blob is a version byte, the nonce, then the ciphertext with its tag; dpapi_protect writes this
 * layout and dpapi_unprotect reads it back, so the two have to change together. Both wipe the keys
 * they fetched before they return a result.
 */
#include "data_protection/data_protection.h"

#include <sodium.h>

#include "platform/key_store.h"
#include "storage/text.h"

namespace oxle::data_protection {
namespace {

constexpr unsigned char kVersion = 0x01;
// Fixed for as long as vault files are shared between versions.
constexpr std::string_view kVaultEntropy = "oxle-vault-v2";
static_assert(kVaultEntropy.size() == 13);

constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Authenticated with the ciphertext but not stored as a whole in the blob, so both sides must
// build the same bytes. Text protected with the vault entropy therefore does not open without it,
// and the reverse.
std::string associated_data(bool vault_entropy) {
  std::string ad(1, static_cast<char>(kVersion));
  if (vault_entropy) ad += kVaultEntropy;
  return ad;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  // May be called repeatedly; libsodium returns 1 when it is already set up.
  if (sodium_init() < 0) return std::nullopt;
  if (text.size() % 4 != 0) return std::nullopt;
  // Room for the most the text can hold, cut to the real length at the end: "QQ==" reserves 3
  // bytes and yields 1.
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters to ignore, padding required, and libsodium refuses non-zero unused bits.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

std::expected<std::string, std::string> dpapi_protect(std::string_view text, bool vault_entropy) {
  const auto failed = std::unexpected(std::string("Encryption failed"));
  auto key = platform::user_data_key();
  if (!key) return failed;
  const std::string ad = associated_data(vault_entropy);
  // Five bytes of text make 1 + 24 + 5 + 16 = 46 bytes, or 64 characters of base64.
  std::string blob(1 + kNonce + text.size() + kTag, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  out[0] = kVersion;
  // A new nonce for each call, since one must not repeat under the same key. At 24 bytes it can be
  // drawn at random, and equal texts give different blobs.
  randombytes_buf(out + 1, kNonce);
  unsigned long long written = 0;
  const int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(out + 1 + kNonce, &written, bytes(text),
                                                            text.size(), bytes(ad), ad.size(),
                                                            nullptr, out + 1, key->data());
  // Wiped before rc is looked at, so the failure path is covered too.
  sodium_memzero(key->data(), key->size());
  if (rc != 0) return failed;
  return encode_base64(blob);
}

std::expected<std::string, std::string> dpapi_unprotect(std::string_view protected_text,
                                                        bool vault_entropy) {
  auto blob = decode_base64(protected_text);
  if (!blob) return std::unexpected(std::string("Invalid base64 data"));
  const auto failed = std::unexpected(std::string("Decryption failed"));
  // The size test also keeps the subtractions below from wrapping; a blob of exactly 41 bytes
  // holds an empty text.
  if (blob->size() < 1 + kNonce + kTag || static_cast<unsigned char>((*blob)[0]) != kVersion)
    return failed;
  auto key = platform::user_data_key();
  if (!key) return failed;
  const std::string ad = associated_data(vault_entropy);
  const auto* in = bytes(*blob);
  std::string plain(blob->size() - 1 - kNonce - kTag, '\0');
  unsigned long long length = 0;
  auto open_with = [&](const platform::DataKey& k) {
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, in + 1 + kNonce,
               blob->size() - 1 - kNonce, bytes(ad), ad.size(), in + 1, k.data()) == 0;
  };
  bool opened = open_with(*key);
  if (!opened) {
    // Protected while the other store held the key in use (a keyring locked or absent then).
    for (auto& other : platform::user_other_keys(*key)) {
      // Once a key has opened the blob the rest are not tried, but the loop runs on to wipe each
      // of them.
      opened = opened || open_with(other);
      sodium_memzero(other.data(), other.size());
    }
  }
  sodium_memzero(key->data(), key->size());
  if (!opened) return failed;
  plain.resize(length);
  // Decrypted bytes are returned only as valid UTF-8; otherwise the caller gets the text of that
  // error.
  if (auto error = storage::utf8_error(plain)) return std::unexpected(*error);
  return plain;
}

std::expected<std::string, std::string> protect_data(std::string_view data) {
  return dpapi_protect(data, false);
}

std::expected<std::string, std::string> unprotect_data(std::string_view data) {
  // Vault text is turned away by its prefix, before any decoding or key access.
  if (data.starts_with(kVaultPrefix))
    return std::unexpected(std::string("Vault authentication required"));
  return dpapi_unprotect(data, false);
}

}  // namespace oxle::data_protection
