#include "storage/text.h"

#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace oxle::storage {
namespace {

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // bytes taken; for an invalid sequence, its invalid prefix
  bool ok = false;
  bool incomplete = false;  // the text ends inside the sequence
};

// One code point at `i`; rejects overlong forms, surrogates and values above U+10FFFF.
Decoded decode(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t code;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0, k, false, true};
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {0, k, false};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, need + 1, true};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode(bytes, i);
    if (d.ok) {
      i += d.length;
      continue;
    }
    if (d.incomplete) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", d.length, i);
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !utf8_error(bytes).has_value(); }

bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode(text, i);
    if (!d.ok || !is_white_space(d.code)) return false;
    i += d.length;
  }
  return true;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view strip_leading_boms(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

// The reader skips one leading byte-order mark by itself; "exactly as given" must not.
bool parses_as_json(std::string_view text) {
  return !text.starts_with(kBom) && nlohmann::json::accept(text);
}

std::optional<std::string> json_error(std::string_view text) {
  if (text.starts_with(kBom))
    return std::string(
        "parse error at line 1, column 1: syntax error while parsing value - unexpected "
        "byte-order mark");
  try {
    [[maybe_unused]] auto parsed = nlohmann::json::parse(text);
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; keep line, column and reason.
    std::string_view message = e.what();
    if (message.starts_with('[')) {
      if (const auto end = message.find("] "); end != std::string_view::npos)
        message.remove_prefix(end + 2);
    }
    return std::string(message);
  }
}

bool is_nonblank_json(std::string_view text) {
  return !is_blank(text) && parses_as_json(strip_leading_boms(text));
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode(bytes, i);
    if (d.ok)
      out.append(bytes.substr(i, d.length));
    else
      out.append("\xEF\xBF\xBD");
    i += d.length;
  }
  return out;
}

}  // namespace oxle::storage
