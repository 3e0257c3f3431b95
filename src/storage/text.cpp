#include "storage/text.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Skips a run of ASCII bytes eight at a time.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Four hexadecimal digits at `i`, or -1.
long hex4(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  long value = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= c - '0';
    else if (c >= 'a' && c <= 'f')
      value |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value |= c - 'A' + 10;
    else
      return -1;
  }
  return value;
}

// A string from its opening quote: no control characters, valid escapes with paired
// surrogates, valid UTF-8.
constexpr std::size_t kFail = std::string_view::npos;

// Scanners take and give the position by value, so it stays in a register (through a reference
// every step would be a store, as char reads may alias it). kFail: not valid.
std::size_t scan_string(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size()) {
    // The common case: plain printable ASCII, skipped sixteen bytes at a time where the
    // processor has SSE2 (a signed compare below 0x20 also catches every byte from 0x80 up).
#if defined(__SSE2__)
    while (i + 16 <= s.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                           _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
      if (const int mask = _mm_movemask_epi8(special); mask != 0) {
        i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        break;
      }
      i += 16;
    }
#endif
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++i;
    }
    if (i >= s.size()) return kFail;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      return i + 1;
    }
    if (c < 0x20) return kFail;
    if (c == '\\') {
      if (++i >= s.size()) return kFail;
      const char e = s[i++];
      if (e == 'u') {
        const long code = hex4(s, i);
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return kFail;
        i += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (i + 2 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return kFail;
          const long low = hex4(s, i + 2);
          if (low < 0xDC00 || low > 0xDFFF) return kFail;
          i += 6;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return kFail;
      }
      continue;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode(s, i);
    if (!d.ok) return kFail;
    i += d.length;
  }
  return kFail;
}

// The string at `i` (its opening quote) when it is short plain ASCII, found without a call: most
// strings of a document are keys and short values; anything else goes to scan_string.
inline std::size_t scan_short_string(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  if (i + 17 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    if (const int mask = _mm_movemask_epi8(special); mask != 0) {
      const std::size_t at =
          i + 1 + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      if (s[at] == '"') return at + 1;
    }
  }
#endif
  return scan_string(s, i);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number by the JSON grammar; one that only a float can hold must be finite, as the reader
// refuses an overflow.
std::size_t scan_number(std::string_view s, std::size_t i) {
  const std::size_t start = i;
  bool fraction_or_exponent = false;
  if (s[i] == '-') ++i;
  if (i >= s.size()) return kFail;
  if (s[i] == '0') {
    ++i;
  } else if (s[i] >= '1' && s[i] <= '9') {
    while (i < s.size() && is_digit(s[i])) ++i;
  } else {
    return kFail;
  }
  if (i < s.size() && s[i] == '.') {
    fraction_or_exponent = true;
    if (++i >= s.size() || !is_digit(s[i])) return kFail;
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    fraction_or_exponent = true;
    if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !is_digit(s[i])) return kFail;
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  if (fraction_or_exponent || i - start > 18) {
    const std::string token(s.substr(start, i - start));
    const double value = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(value)) return kFail;
  }
  return i;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Accepts exactly what the JSON reader accepts, without building anything: the reader's own
// check runs at a tenth of this speed, and every save checks its content and the previous file.
// Iterative, so deep nesting cannot exhaust the stack.
bool accepts_json(std::string_view s) {
  enum class Expect { Value, Key, After };
  std::vector<char> open;
  std::size_t i = 0;
  Expect expect = Expect::Value;
  for (;;) {
    while (i < s.size() && is_json_space(s[i])) ++i;
    switch (expect) {
      case Expect::Value: {
        if (i >= s.size()) return false;
        const char c = s[i];
        if (c == '{' || c == '[') {
          ++i;
          while (i < s.size() && is_json_space(s[i])) ++i;
          if (i < s.size() && s[i] == (c == '{' ? '}' : ']')) {
            ++i;
            expect = Expect::After;
          } else {
            open.push_back(c);
            expect = c == '{' ? Expect::Key : Expect::Value;
          }
          continue;
        }
        if (c == '"') {
          if ((i = scan_short_string(s, i)) == kFail) return false;
        } else if (c == '-' || is_digit(c)) {
          if ((i = scan_number(s, i)) == kFail) return false;
        } else {
          bool matched = false;
          for (std::string_view word : {"true", "false", "null"}) {
            if (s.substr(i, word.size()) == word) {
              i += word.size();
              matched = true;
              break;
            }
          }
          if (!matched) return false;
        }
        expect = Expect::After;
        continue;
      }
      case Expect::Key:
        if (i >= s.size() || s[i] != '"' || (i = scan_short_string(s, i)) == kFail) return false;
        while (i < s.size() && is_json_space(s[i])) ++i;
        if (i >= s.size() || s[i] != ':') return false;
        ++i;
        expect = Expect::Value;
        continue;
      case Expect::After:
        if (open.empty()) return i == s.size();
        if (i >= s.size()) return false;
        if (s[i] == ',') {
          ++i;
          expect = open.back() == '{' ? Expect::Key : Expect::Value;
          continue;
        }
        if (s[i] == (open.back() == '{' ? '}' : ']')) {
          ++i;
          open.pop_back();
          continue;
        }
        return false;
    }
  }
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  for (std::size_t i = 0; (i = skip_ascii(bytes, i)) < bytes.size();) {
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

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; (i = skip_ascii(bytes, i)) < bytes.size();) {
    const Decoded d = decode(bytes, i);
    if (!d.ok) return false;
    i += d.length;
  }
  return true;
}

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
bool parses_as_json(std::string_view text) { return !text.starts_with(kBom) && accepts_json(text); }

std::optional<std::string> json_error(std::string_view text) {
  if (text.starts_with(kBom))
    return std::string(
        "parse error at line 1, column 1: syntax error while parsing value - unexpected "
        "byte-order mark");
  try {
    [[maybe_unused]] auto parsed = parse_json(text);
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
  if (is_valid_utf8(bytes)) return std::string(bytes);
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

std::string unicode_lower(std::string_view text) {
  if (skip_ascii(text, 0) == text.size()) return ascii_lower(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace oxle::storage
