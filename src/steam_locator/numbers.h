// Decimal numbers as Steam's text files write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace oxle::steam {

// Digits only, one optional leading "+", no overflow; the empty text is not a number.
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace oxle::steam
