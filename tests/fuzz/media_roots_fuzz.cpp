// The reader of media_roots.json: any text is read or refused with a message, and what it reads
// is written back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "media/roots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = oxle::media::parse_added_roots(text);
  if (!read) {
    FUZZ_CHECK(!read.error().empty());
    return 0;
  }
  const std::string written = oxle::media::serialize_added_roots(*read);
  auto again = oxle::media::parse_added_roots(written);
  FUZZ_CHECK(again && *again == *read);
  FUZZ_CHECK(oxle::media::serialize_added_roots(*again) == written);
  return 0;
}
