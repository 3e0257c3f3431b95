// The reader of notes_locations.json: any text is read or refused with a message, and what it
// reads is written back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "notes/locations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = oxle::notes::parse_notes_locations(text);
  if (!read) {
    FUZZ_CHECK(!read.error().empty());
    return 0;
  }
  const std::string written = oxle::notes::serialize_notes_locations(*read);
  auto again = oxle::notes::parse_notes_locations(written);
  FUZZ_CHECK(again && *again == *read);
  FUZZ_CHECK(oxle::notes::serialize_notes_locations(*again) == written);
  return 0;
}
