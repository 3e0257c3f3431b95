/*
 * Reads minisign key and signature files that arrive as Base64 of the whole file, and checks a
 * package against them. Decoding happens in two layers: first the file's text, whose lines are
 * counted and checked, then the lines that hold binary fields. verify_signature makes two Ed25519
 * checks with the same key, over the package and then over the comment, and gives the comment back
 * only after both.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace oxle::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
const std::string kBadSignature = "The update's signature is not a valid minisign signature.";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Both public functions decode before they do anything else with libsodium, so this call covers
  // them too. A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return std::nullopt;
  // Room for whole groups of four plus a short tail: 56 characters give 45 bytes, enough for the
  // 42 of a public key.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // With `end` passed, libsodium stops without an error at the first character outside the
  // alphabet, so the comparison with the end of the text is what refuses trailing characters, a
  // newline included.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines of a decoded file; one trailing newline ends the last line, and a line may end in
// "\r\n" when the file was written on another system.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which the caller must keep alive. A final newline adds no empty
  // line, so the exact line counts below hold with or without it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::optional<std::string> decoded_text(std::string_view file_base64) {
  auto bytes = from_base64(file_base64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_base64) {
  const std::string bad = "The release key of this build is not a valid minisign public key.";
  const auto text = decoded_text(file_base64);
  if (!text) return std::unexpected(bad);
  const auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::unexpected(bad);
  const auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected(bad);
  PublicKey key;
  // The 42 bytes are 2 of algorithm, 8 of key id (2 to 9) and 32 of key (10 to 41); the size test
  // above keeps both copies in range.
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

std::expected<std::string, std::string> verify_signature(const PublicKey& key,
                                                         std::string_view signature_base64,
                                                         std::span<const std::uint8_t> data) {
  const auto text = decoded_text(signature_base64);
  if (!text) return std::unexpected(kBadSignature);
  const auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected(kBadSignature);
  const auto signature = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  if (!signature || signature->size() != 74 || !global || global->size() != 64)
    return std::unexpected(kBadSignature);

  const std::uint8_t* algorithm = signature->data();
  const std::uint8_t* key_id = algorithm + 2;
  const std::uint8_t* sig = key_id + 8;
  // The id is not proof of anything; comparing it gives a clearer message than a failed signature
  // would.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), key_id))
    return std::unexpected(
        std::string("The update is signed with another key than the release key of this build."));

  bool verified = false;
  if (algorithm[0] == 'E' && algorithm[1] == 'D') {
    // The signature covers this unkeyed 64-byte hash in place of the package.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data()) == 0;
  } else if (algorithm[0] == 'E' && algorithm[1] == 'd') {
    verified = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data()) == 0;
  } else {
    return std::unexpected(std::string("The update's signature uses an unknown algorithm."));
  }
  if (!verified)
    return std::unexpected(
        std::string("The update's signature does not match the downloaded package."));

  const std::string_view comment = lines[2].substr(kTrusted.size());
  // Putting the package signature in front binds the comment to it, so a comment cannot be moved
  // to another package: "version:1.2.0" makes 64 + 13 = 77 signed bytes. The line's prefix is not
  // among them.
  std::vector<std::uint8_t> signed_comment(sig, sig + 64);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return std::unexpected(
        std::string("The update's trusted comment does not match its signature."));
  return std::string(comment);
}

}  // namespace oxle::updates
