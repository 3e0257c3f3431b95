/*
 * Checks key parsing and signature verification against files made by the real minisign tool. A
 * good signature file is decoded, one part of it is damaged and the result is encoded again, so
 * the expected error belongs to that damage alone. Both signature forms, legacy and prehashed, go
 * through the same cases.
 */
#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "support/update_fixtures.h"

namespace oxle::updates {
namespace {

using test::base64;
using test::Bytes;
using test::unbase64;

// One key pair serves the whole suite, as making it runs an external program; the tests only read
// it.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new test::TestSigner(); }
  static void TearDownTestSuite() { delete signer; }
  static test::TestSigner* signer;

  PublicKey key() { return parse_public_key(signer->public_key_base64()).value(); }
  const Bytes data = test::to_bytes("the package bytes");
};
test::TestSigner* Minisign::signer = nullptr;

// Rewrites one line of a Base64 file (0-based) through `edit`.
std::string with_line(const std::string& file_base64, int index,
                      const std::function<std::string(std::string)>& edit) {
  // The decoded file has four lines: 0 the untrusted comment, 1 the signature, 2 the trusted
  // comment and 3 the global signature.
  std::string text = unbase64(file_base64);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  // Keeps a last line that has no newline. The output ends every line with one, so only the edited
  // line differs for a file that already did.
  if (start < text.size()) lines.push_back(text.substr(start));
  lines.at(index) = edit(lines.at(index));
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return base64(out);
}

// Flips one bit of the decoded bytes of a Base64 line at `offset`.
std::function<std::string(std::string)> flip_byte(std::size_t offset) {
  // offset is captured by value because the returned function outlives this call.
  return [offset](std::string line) {
    std::string raw = unbase64(line);
    // at() throws when the offset is past the end, so a wrong offset fails loudly instead of
    // leaving the line unchanged.
    raw.at(offset) ^= 0x01;
    return base64(raw);
  };
}

TEST_F(Minisign, BothAlgorithmsVerifyAndGiveTheTrustedComment) {
  for (bool legacy : {false, true}) {
    const auto signature = signer->sign(data, "version:0.6.0 file:oxle.tar.gz", legacy);
    // The first four Base64 characters of the second line decode to three bytes, and the first two
    // of those name the algorithm: Ed for legacy, ED for prehashed.
    EXPECT_EQ(
        unbase64(unbase64(signature).substr(unbase64(signature).find('\n') + 1, 4)).substr(0, 2),
        legacy ? "Ed" : "ED");
    EXPECT_EQ(verify_signature(key(), signature, data), "version:0.6.0 file:oxle.tar.gz");
  }
}

TEST_F(Minisign, EveryBrokenRuleIsRefused) {
  // bad covers files that do not have the right shape, while the other two messages belong to
  // well-formed files whose check fails.
  const std::string bad = "The update's signature is not a valid minisign signature.";
  const std::string mismatch = "The update's signature does not match the downloaded package.";
  const std::string comment = "The update's trusted comment does not match its signature.";
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto good = signer->sign(data, "version:0.6.0", legacy);
    struct Case {
      std::string name, signature, error;
    };
    // The signature line decodes to 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the
    // signature. Offset 2 therefore hits the key id, offset 40 the signature, and 73 bytes are one
    // too few. The global signature also covers the signature bytes, so getting mismatch for
    // offset 40 shows that the package is checked before the comment. The three-line case searches
    // backwards from just before the final newline to cut off the last line.
    const std::vector<Case> cases = {
        {"another key id", with_line(good, 1, flip_byte(2)),
         "The update is signed with another key than the release key of this build."},
        {"unknown algorithm",
         with_line(good, 1,
                   [](std::string l) {
                     std::string raw = unbase64(l);
                     raw[1] = 'X';
                     return base64(raw);
                   }),
         "The update's signature uses an unknown algorithm."},
        {"the other algorithm's name",
         with_line(good, 1,
                   [&](std::string l) {
                     std::string raw = unbase64(l);
                     // Swaps Ed and ED. Both names are known, so the file is accepted as
                     // well-formed, but the data is then checked in the other form and cannot
                     // match.
                     raw[1] = legacy ? 'D' : 'd';
                     return base64(raw);
                   }),
         mismatch},
        {"a flipped signature byte", with_line(good, 1, flip_byte(40)), mismatch},
        {"a flipped trusted comment", with_line(good, 2, [](std::string l) { return l + "1"; }),
         comment},
        {"a flipped global signature byte", with_line(good, 3, flip_byte(7)), comment},
        {"a short signature line",
         with_line(good, 1, [](std::string l) { return base64(unbase64(l).substr(0, 73)); }), bad},
        {"a long global signature",
         with_line(good, 3, [](std::string l) { return base64(unbase64(l) + "x"); }), bad},
        {"no trusted comment prefix", with_line(good, 2, [](std::string l) { return l.substr(1); }),
         bad},
        {"not Base64", "not base64!", bad},
        {"three lines",
         base64(
             unbase64(good).substr(0, unbase64(good).rfind('\n', unbase64(good).size() - 2) + 1)),
         bad},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(verify_signature(key(), c.signature, data), std::unexpected(c.error));
    }
    // A flipped byte of the package itself.
    Bytes changed = data;
    // The signature file is untouched here; only the data differs, by one bit.
    changed[3] ^= 0x01;
    EXPECT_EQ(verify_signature(key(), good, changed), std::unexpected(mismatch));
  }
}

TEST_F(Minisign, PublicKeysMustHaveTheExactShape) {
  const std::string good = signer->public_key_base64();
  // The key file's 113 bytes take 38 groups of four Base64 characters, which makes 152.
  EXPECT_EQ(good.size(), 152u);
  const std::string text = unbase64(good);
  // first keeps its newline so that it can be joined to a damaged key line; line leaves its own
  // out, because unbase64 refuses newlines.
  const std::string first = text.substr(0, text.find('\n') + 1);
  const std::string line = text.substr(first.size(), text.find('\n', first.size()) - first.size());
  const std::string raw = unbase64(line);
  const auto refused = std::unexpected(
      std::string("The release key of this build is not a valid minisign public key."));
  // A key line decodes to exactly 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the
  // key. So 41 and 43 are refused, and so are the prehashed name ED, which only signatures use, a
  // file without its comment line, and an empty text.
  EXPECT_EQ(parse_public_key(base64(first + base64(raw.substr(0, 41)) + "\n")), refused);
  EXPECT_EQ(parse_public_key(base64(first + base64(raw + "x") + "\n")), refused);
  EXPECT_EQ(parse_public_key(base64(first + base64("ED" + raw.substr(2)) + "\n")), refused);
  EXPECT_EQ(parse_public_key(base64(line + "\n")), refused);
  EXPECT_EQ(parse_public_key(""), refused);
  // Another key pair's key verifies nothing of this one.
  test::TestSigner other;
  const auto signature = signer->sign(data, "version:0.6.0");
  // The other key parses without error, so value() succeeds and the refusal comes from the
  // verification itself.
  EXPECT_FALSE(
      verify_signature(parse_public_key(other.public_key_base64()).value(), signature, data));
}

}  // namespace
}  // namespace oxle::updates
