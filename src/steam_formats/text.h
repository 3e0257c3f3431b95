// Text decoding shared by the two readers of Steam's files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace oxle::steam {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view bytes);

// `bytes` as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// `units` little-endian UTF-16 code units at `data` as UTF-8, each unpaired surrogate replaced by
// U+FFFD.
std::string lossy_utf16le(const unsigned char* data, std::size_t units);

}  // namespace oxle::steam
