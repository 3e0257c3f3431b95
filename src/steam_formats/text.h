// Steam's UTF-16 strings as UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace oxle::steam {

// `units` little-endian UTF-16 code units at `data` as UTF-8, each unpaired surrogate replaced by
// U+FFFD.
std::string lossy_utf16le(const unsigned char* data, std::size_t units);

}  // namespace oxle::steam
