// The quick JSON check of stored text against the program's JSON reader: both must accept
// exactly the same texts, and the text helpers around them must agree with each other.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/json.h"
#include "fuzz_check.h"
#include "storage/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace oxle::storage;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";

  const bool quick = parses_as_json(text);
  // The reader skips one leading byte-order mark by itself; "exactly as given" does not.
  const bool reader =
      !text.starts_with(kBom) && !oxle::parse_json_or_discarded(text).is_discarded();
  FUZZ_CHECK(quick == reader);
  FUZZ_CHECK(json_error(text).has_value() == !quick);

  const std::string_view stripped = strip_leading_boms(text);
  FUZZ_CHECK(!stripped.starts_with(kBom));
  FUZZ_CHECK(is_nonblank_json(text) == (!is_blank(text) && parses_as_json(stripped)));

  const bool utf8 = is_valid_utf8(text);
  FUZZ_CHECK(utf8 == !utf8_error(text).has_value());
  // Accepted JSON is valid UTF-8: the save relies on it to skip a second check.
  if (quick) FUZZ_CHECK(utf8);
  const std::string lossy = lossy_utf8(text);
  FUZZ_CHECK(is_valid_utf8(lossy));
  if (utf8) FUZZ_CHECK(lossy == text);
  FUZZ_CHECK(lossy_utf8(lossy) == lossy);
  return 0;
}
