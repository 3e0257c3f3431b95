/*
 * Converts little-endian UTF-16 bytes to UTF-8 in two steps: lossy_utf16le assembles the code
 * units, then utf16_to_utf8 joins surrogate pairs and append_code_point writes one to four bytes
 * for each character. The caller must supply two readable bytes per unit.
 */
#include "steam_formats/text.h"

#include <vector>

namespace oxle::steam {
namespace {

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units as UTF-8, unpaired surrogates becoming U+FFFD.
std::string utf16_to_utf8(const char16_t* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600,
      // written as F0 9F 98 80. The extra step of i keeps the second half from being read again as
      // unpaired.
      append_code_point(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
      continue;
    }
    append_code_point(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(u));
  }
  return out;
}

}  // namespace

std::string lossy_utf16le(const unsigned char* data, std::size_t units) {
  std::vector<char16_t> wide(units);
  for (std::size_t i = 0; i < units; ++i)
    wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return utf16_to_utf8(wide.data(), units);
}

}  // namespace oxle::steam
