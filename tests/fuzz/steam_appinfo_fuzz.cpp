// Steam's binary catalog reader over arbitrary input, building every app and then only a few.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "steam_formats/appinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto all = oxle::steam::parse_appinfo(bytes);
  const std::vector<std::uint32_t> only = {1, 440, 570};
  auto some = oxle::steam::parse_appinfo(bytes, only);
  // The checking pass and the full pass agree on every input.
  if (all.has_value() != some.has_value()) __builtin_trap();
  return 0;
}
