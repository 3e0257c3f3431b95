/*
 * Splits an absolute web address into a ParsedUrl with a state machine, or returns nothing as soon
 * as a rule fails. parse_url cleans the text and walks it byte by byte; states gather bytes in a
 * shared buffer, move a finished piece into its field, and step the position back when the next
 * state must see the same byte. Hosts go through parse_host, which picks an IPv6 check, plain
 * escaping, or ICU conversion followed by an IPv4 test. The scheme has to be settled first,
 * because slashes, hosts and default ports depend on it.
 */
#include "jira/url_parser.h"

#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <array>
#include <cstddef>

namespace oxle::jira {
namespace {

// Bytes are read as 0 to 255, so -1 cannot be mistaken for one, not even for a zero byte inside
// the text.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// Needs a character that is_hex has accepted. 'B' is lowered to 'b', and 'b' - 'a' + 10 gives 11.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  return lower(char(c)) - 'a' + 10;
}

// Compares exact lower-case names, which works because parse_url lowers the scheme while
// collecting it.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// A scheme without a default gives an empty optional, which equals no number, so the Port state
// then keeps whatever port was given.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Each set contains the one before it, and in_set relies on that order. The percent sign is in
// none of them, so escapes already in the address are not escaped twice.
enum class EncodeSet { C0, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  if (set == EncodeSet::C0) return false;
  switch (c) {
    case ' ': case '"': case '#': case '<': case '>': case '?': case '^': case '`': case '{':
    case '}':
      return true;
    default: break;
  }
  if (set == EncodeSet::Path) return false;
  switch (c) {
    case '/': case ':': case ';': case '=': case '@': case '[': case '\\': case ']': case '|':
      return true;
    default: return false;
  }
}

// Byte 0xE9 becomes "%E9": the high four bits pick 'E', the low four pick '9'. The byte is
// unsigned so that the shift stays inside the table.
void encode_into(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_set(c, set)) {
    out += char(c);
    return;
  }
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Only a percent sign with two hex digits after it is decoded. "%4" and "%zz" stay as they
    // are, and the percent sign left behind later makes a domain fail.
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += char(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool forbidden_host(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0a: case 0x0d: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default: return false;
  }
}

// Applied to the converted domain rather than the typed text, so characters that came out of an
// escape are caught too: "a%2Fb.net" decodes to "a/b.net" and is refused.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1f || c == '%' || c == 0x7f; }

// The IPv4 number of one part: decimal, octal (a leading 0) or hexadecimal (0x).
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    // A bare "0x" leaves no digits, the loop below does not run, and the part counts as 0.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : part) {
    int digit;
    if (radix == 16 && is_hex(ch)) digit = hex_value(ch);
    else if (is_digit(ch) && ch - '0' < radix) digit = ch - '0';
    else return std::nullopt;
    // The cap on the next line keeps this product from overflowing on long runs of digits, yet
    // stays above 2^32, the largest limit parse_ipv4 uses.
    value = value * radix + digit;
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;  // far past any part
  }
  return value;
}

// Keeps empty parts and so returns at least one, which lets callers use back() unchecked: "a."
// gives "a" and "". The views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 255);
  }
  return out;
}

// Takes the text between the brackets. piece counts the 16-bit groups so far, and compress stays
// -1 until a "::" is met.
bool valid_ipv6(std::string_view in) {
  std::array<std::uint32_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return false;
    if (at(p) == ':') {
      // The colon after a group is stepped over further down, so a colon here means "::". A second
      // one is refused, since the length of each gap would be unknown.
      if (compress != -1) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return false;
      // The digits just read as hexadecimal begin a dotted IPv4 tail, so they are read again as
      // decimal. The tail fills two groups, hence at most six may come before it.
      p -= length;
      if (piece > 6) return false;
      int seen = 0;
      while (at(p) != kEof) {
        int v = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) ++p;
          else return false;
        }
        if (!is_digit(at(p))) return false;
        while (is_digit(at(p))) {
          const int n = at(p) - '0';
          // -1 means no digit yet, which lets "0" through while "01" is refused.
          if (v == -1) v = n;
          else if (v == 0) return false;
          else v = v * 10 + n;
          if (v > 255) return false;
          ++p;
        }
        address[piece] = address[piece] * 0x100 + v;
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return false;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end promises a group that never comes.
      if (at(p) == kEof) return false;
    } else if (at(p) != kEof) {
      return false;
    }
    address[piece] = value;
    ++piece;
  }
  if (compress != -1) {
    if (piece == 8) return false;
  } else if (piece != 8) {
    return false;
  }
  return true;
}

// UTS 46 to ASCII as the URL standard asks: no hyphen checks, no DNS length checks, bidi and
// joiner rules on, nontransitional.
std::optional<std::string> domain_to_ascii(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  // Bytes that are not UTF-8 become U+FFFD, which UTS 46 refuses.
  int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), 0xfffd,
                       nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  // ICU functions do nothing when handed a failing status, and the measuring call above normally
  // ends in an overflow, so the status is cleared before the real conversion.
  status = U_ZERO_ERROR;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  u_strFromUTF8WithSub(wide.data(), units, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()),
                       0xfffd, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;

  // Opened once, on first use, and shared by later calls. If opening fails the null pointer stays,
  // and every domain is then refused.
  static UIDNA* idna = [] {
    UErrorCode s = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                               UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &s);
  }();
  if (!idna) return std::nullopt;
  // The size is a first guess. On overflow ICU reports the length it needs, and the second attempt
  // uses that.
  std::u16string out(wide.size() * 4 + 64, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    const int32_t length = uidna_nameToASCII(idna, wide.data(), static_cast<int32_t>(wide.size()),
                                             out.data(), static_cast<int32_t>(out.size()), &info,
                                             &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    // Errors about length, empty labels and hyphens are let through, so "a..b" passes here; any
    // other error bit refuses the name.
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (info.errors & ~kIgnored) return std::nullopt;
    std::string ascii;
    for (int32_t i = 0; i < length; ++i) {
      if (out[i] > 0x7f) return std::nullopt;
      ascii += static_cast<char>(out[i]);
    }
    if (ascii.empty()) return std::nullopt;
    for (char c : ascii)
      if (forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
    return ascii;
  }
  return std::nullopt;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    if (!valid_ipv6(input.substr(1, input.size() - 2))) return std::nullopt;
    std::string out;
    for (char c : input) out += lower(c);
    return out;
  }
  if (!special) {
    std::string out;
    for (unsigned char c : input) {
      if (c < 0x80 && forbidden_host(c)) return std::nullopt;
      encode_into(out, c, EncodeSet::C0);
    }
    return out;
  }
  const auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// "C:" passes either way; "C|" passes only when normalized is false.
bool is_drive_letter(std::string_view s, bool normalized) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An escaped dot counts as a dot, so "%2E%2e" climbs one level just like "..".
bool single_dot(std::string_view s) { return s == "." || ascii_iequal(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || ascii_iequal(s, ".%2e") || ascii_iequal(s, "%2e.") ||
         ascii_iequal(s, "%2e%2e");
}

// An https address passes through SchemeStart, Scheme, the two SpecialAuthority states, Authority,
// Host, Port if a colon follows the host, PathStart and Path.
enum class State {
  SchemeStart, Scheme, NoScheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes,
  PathOrAuthority, Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath,
  Query, Fragment
};

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string s;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') s += c;

  ParsedUrl url;
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool seen_port_digit = false;
  // Signed, because the position drops to -1 when the first byte is handed on to another state.
  const auto n = static_cast<std::ptrdiff_t>(s.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) : kEof;
  };
  // Looks at what follows position p, not at p itself.
  auto remaining_starts = [&](std::ptrdiff_t p, std::string_view what) {
    return p + 1 <= n && std::string_view(s).substr(static_cast<std::size_t>(p + 1)).starts_with(what);
  };
  auto special = [&] { return is_special(url.scheme); };
  auto shorten = [&] {
    if (url.scheme == "file" && url.path.size() == 1 && is_drive_letter(url.path[0], true)) return;
    if (!url.path.empty()) url.path.pop_back();
  };
  // Where an authority, a host or a port ends.
  auto ends_host = [&](int c) {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  };
  std::ptrdiff_t p = 0;
  // Goes on in `next` with the same character.
  auto reconsume = [&](State next) {
    state = next;
    // The loop's ++p cancels this step. At the end of the text it also puts p below n, which buys
    // the next state its turn to see kEof.
    --p;
  };
  auto begin_query = [&] {
    url.query = "";
    state = State::Query;
  };
  auto begin_fragment = [&] {
    url.fragment = "";
    state = State::Fragment;
  };
  // The buffer as the host, then on to `next`; false when it is no valid host.
  auto take_host = [&](State next) {
    auto host = parse_host(buffer, special());
    if (!host) return false;
    url.host = std::move(*host);
    buffer.clear();
    state = next;
    return true;
  };

  for (;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += lower(char(c));
          state = State::Scheme;
        } else {
          reconsume(State::NoScheme);
        }
        break;
      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(char(c));
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts(p, "/")) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            url.path.assign(1, "");
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          p = -1;
        }
        break;
      case State::NoScheme:
        return std::nullopt;  // there is no base address to resolve against
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts(p, "/")) ++p;
        else --p;
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') reconsume(State::Authority);
        break;
      case State::PathOrAuthority:
        if (c == '/') state = State::Authority;
        else reconsume(State::Path);
        break;
      case State::Authority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the credentials, so it is put back in escaped
          // form: "a@b@host" gives the username "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            // Only the first colon separates name and password; later ones are escaped into the
            // password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            encode_into(password_token_seen ? url.password : url.username, b, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (ends_host(c)) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // What was collected since the last '@' is the host and port after all. Going back by
          // its length plus one, with the loop's ++p, lands on its first byte, and the Host state
          // reads it again.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += char(c);
        }
        break;
      case State::Host:
        // Colons inside brackets belong to an IPv6 address and do not start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty() || !take_host(State::Port)) return std::nullopt;
        } else if (ends_host(c)) {
          --p;
          if ((special() && buffer.empty()) || !take_host(State::PathStart)) return std::nullopt;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += char(c);
        }
        break;
      case State::Port:
        if (is_digit(c)) {
          if (!(buffer.empty() && c == '0')) buffer += char(c);  // leading zeros count for nothing
          // 65535 has five digits, so a sixth, leading zeros aside, is already out of range.
          if (buffer.size() > 5) return std::nullopt;
          seen_port_digit = true;
        } else if (ends_host(c)) {
          // A colon without digits leaves the port absent. "0" leaves the buffer empty as well,
          // but the flag is set, so it gives port 0.
          if (seen_port_digit) {
            unsigned long value = 0;
            for (char d : buffer) value = value * 10 + static_cast<unsigned long>(d - '0');
            if (value > 65535) return std::nullopt;
            if (default_port(url.scheme) == value) url.port.reset();
            else url.port = static_cast<std::uint16_t>(value);
            buffer.clear();
          }
          reconsume(State::PathStart);
        } else {
          return std::nullopt;
        }
        break;
      case State::File:
        url.host = "";
        if (c == '/' || c == '\\') state = State::FileSlash;
        else reconsume(State::Path);
        break;
      case State::FileSlash:
        if (c == '/' || c == '\\') state = State::FileHost;
        else reconsume(State::Path);
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_drive_letter(buffer, false)) {
            state = State::Path;  // the buffer goes on as the first path segment
          } else if (buffer.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, true);
            if (!host) return std::nullopt;
            // For file addresses "localhost" means the same as no host.
            url.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += char(c);
        }
        break;
      case State::PathStart:
        if (special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;
      case State::Path: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          // "/a/b/../c" drops "b" and ends as "a", "c". When a dot segment comes last, an empty
          // segment is added to keep the closing slash: "/a/b/.." becomes "a", "".
          if (double_dot(buffer)) {
            shorten();
            if (!slash) url.path.emplace_back();
          } else if (single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!single_dot(buffer)) {
            // The first segment "C|" is stored as "C:", the only form shorten recognises.
            if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer, false))
              buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') begin_query();
          else if (c == '#') begin_fragment();
        } else {
          encode_into(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;
      }
      case State::OpaquePath:
        if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c != kEof) {
          encode_into(url.path[0], static_cast<unsigned char>(c), EncodeSet::C0);
        }
        break;
      // Query and fragment bytes are stored as they stand, without the escaping a path gets.
      case State::Query:
        if (c == '#') {
          begin_fragment();
        } else if (c != kEof) {
          *url.query += char(c);
        }
        break;
      case State::Fragment:
        if (c != kEof) *url.fragment += char(c);
        break;
    }
    // Tested after the state has run, so the last state sees kEof and can store its buffer. A
    // state that stepped back has p below n and the loop goes on.
    if (p >= n) break;
  }
  return url;
}

}  // namespace oxle::jira
