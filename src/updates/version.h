// Release versions: three decimal numbers, "1.12.0". Anything else is not a version, so a feed
// or a package can never sneak past the newer-than check with an odd spelling.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace oxle::updates {

struct Version {
  std::uint32_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const Version&) const = default;
};

// "MAJOR.MINOR.PATCH", each a decimal number without sign, spaces or leading zeros that fits
// 32 bits. Pre-release and build suffixes are refused.
std::optional<Version> parse_version(std::string_view text);

// True when `candidate` and `running` are both versions and `candidate` is the newer.
bool is_newer(std::string_view candidate, std::string_view running);

}  // namespace oxle::updates
