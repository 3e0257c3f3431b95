// minisign signatures (Ed25519 over libsodium), as the release packages are signed.
//
// The build carries the release key as the Base64 of the public-key file; the feed carries each
// package's signature as the Base64 of its signature file. Both files are two or four lines of
// text; their Base64 lines hold the algorithm, the key id and the key or signature bytes.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace oxle::updates {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key of a public-key file given as Base64 of the whole file: its second line must decode to
// exactly 42 bytes, "Ed", the key id and the key.
std::expected<PublicKey, std::string> parse_public_key(std::string_view file_base64);

// Verifies `data` against a signature file given as Base64 of the whole file. Its second line
// decodes to exactly 74 bytes (algorithm, key id, signature), its third is "trusted comment: "
// and the comment, its fourth decodes to exactly 64 bytes, the signature over the signature
// bytes followed by the comment. "ED" signs the BLAKE2b-512 hash of the data, "Ed" (the legacy
// form) the data itself. Gives the trusted comment once everything holds.
std::expected<std::string, std::string> verify_signature(const PublicKey& key,
                                                         std::string_view signature_base64,
                                                         std::span<const std::uint8_t> data);

}  // namespace oxle::updates
