// What the updater reads from the release feed: the feed's answer, a package signature (against
// a fixed key, with the package bytes after it), versions and signed comments. The first byte
// picks the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "updates/feed.h"
#include "updates/minisign.h"
#include "updates/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  static const oxle::updates::FeedTarget target{"linux", "x86_64", "0.5.0"};
  switch (data[0] % 3) {
    case 0:
      (void)oxle::updates::read_feed_answer(200, rest, target);
      break;
    case 1: {
      // The signature file's Base64 up to the first newline, the package after it.
      const auto nl = rest.find('\n');
      const auto signature = rest.substr(0, nl);
      const auto package = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      static const oxle::updates::PublicKey key{};
      (void)oxle::updates::verify_signature(
          key, signature,
          std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
      (void)oxle::updates::parse_public_key(signature);
      break;
    }
    default:
      (void)oxle::updates::parse_version(rest);
      (void)oxle::updates::comment_names_version(rest, "0.6.0");
      (void)oxle::updates::first_characters(rest, 7);
  }
  return 0;
}
