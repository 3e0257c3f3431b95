// Steam's text key-value reader and the manifest mapping over arbitrary input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "steam_formats/vdf_text.h"
#include "steam_locator/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = oxle::steam::parse_vdf_text(text);
  if (parsed) (void)oxle::steam::manifest_from_vdf(parsed->value);
  return 0;
}
