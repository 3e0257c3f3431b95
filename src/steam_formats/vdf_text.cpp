/*
 * Parses key-value text by recursive descent, with pos_ as the one cursor that all the methods
 * move. file() passes over leading #base directives, reads the root key and value, and accepts
 * little else after them. value() calls itself for nested objects, and string() serves both keys
 * and plain values. The first error ends the parse and is handed up unchanged with its byte
 * position.
 */
#include "steam_formats/vdf_text.h"

#include <fmt/format.h>

namespace oxle::steam {

// Null covers both an absent key and one whose list is empty.
const VdfValue* VdfObject::first(std::string_view key) const {
  auto it = entries.find(key);
  if (it == entries.end() || it->second.empty()) return nullptr;
  return &it->second.front();
}

namespace {

using Error = std::string;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends an unquoted string.
bool is_delimiter(char c) { return is_space(c) || c == '"' || c == '{' || c == '}'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::expected<VdfPair, Error> file() {
    // Leading #base directives name other files; they are not read.
    for (;;) {
      skip_space();
      if (!s_.substr(pos_).starts_with("#base")) break;
      const std::size_t end = pos_ + 5;
      // With a key such as #baseline the cursor has not moved yet, so the whole word is read as
      // the root key.
      if (end < s_.size() && !is_delimiter(s_[end])) break;  // a key that merely starts so
      pos_ = end;
      skip_space();
      if (pos_ >= s_.size() || s_[pos_] != '"') return fail("#base without a file name");
      const std::size_t close = s_.find('"', pos_ + 1);
      if (close == std::string_view::npos) return fail("unterminated #base file name");
      pos_ = close + 1;
    }
    VdfPair root;
    if (auto key = string(); !key) {
      return std::unexpected(key.error());
    } else {
      root.key = std::move(*key);
    }
    if (auto v = value(1); !v) {
      return std::unexpected(v.error());
    } else {
      root.value = std::move(*v);
    }
    // After the root pair: white space, comments and at most one NUL byte.
    bool nul_seen = false;
    for (;;) {
      skip_space();
      if (pos_ >= s_.size()) break;
      if (s_[pos_] == '\0' && !nul_seen) {
        nul_seen = true;
        ++pos_;
        continue;
      }
      return fail("text after the root pair");
    }
    return root;
  }

 private:
  // Reports the cursor as it stands, so call it before moving pos_ past the offending byte.
  std::unexpected<Error> fail(std::string_view what) const {
    return std::unexpected(fmt::format("{} at byte {}", what, pos_));
  }

  void skip_space() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        const std::size_t lf = s_.find('\n', pos_);
        // Stops on the line feed itself, which the next turn takes as white space; a comment on
        // the last line runs to the end of the text.
        pos_ = lf == std::string_view::npos ? s_.size() : lf;
      } else {
        break;
      }
    }
  }

  // A quoted or unquoted string, after white space.
  std::expected<std::string, Error> string() {
    skip_space();
    if (pos_ >= s_.size()) return fail("unexpected end of text");
    const char c = s_[pos_];
    if (c == '{' || c == '}') return fail("expected a string");
    if (c == '"') return quoted();
    // The tests above leave a first character that is no delimiter, so the result has at least one
    // character. Slashes do not end it: a//b is one string, since comments are recognised only
    // where skip_space runs.
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !is_delimiter(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  std::expected<std::string, Error> quoted() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      // Copy the run up to the next quote or backslash in one step.
      const std::size_t stop = s_.find_first_of("\"\\", pos_);
      if (stop == std::string_view::npos) return fail("unterminated quoted string");
      out.append(s_.substr(pos_, stop - pos_));
      pos_ = stop;
      if (s_[pos_] == '"') {
        ++pos_;
        return out;
      }
      // A backslash as the last byte has no partner to look at.
      if (pos_ + 1 >= s_.size()) return fail("unterminated quoted string");
      switch (s_[pos_ + 1]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return fail("unknown escape");
      }
      // Passes the backslash and its partner together, so an escaped quote is not taken for the
      // closing one.
      pos_ += 2;
    }
  }

  // A value at nesting `depth` (the root pair's object is depth 1).
  std::expected<VdfValue, Error> value(int depth) {
    skip_space();
    if (pos_ >= s_.size()) return fail("unexpected end of text");
    if (s_[pos_] == '}') return fail("expected a value");
    if (s_[pos_] != '{') {
      auto text = string();
      if (!text) return std::unexpected(text.error());
      return VdfValue{std::move(*text)};
    }
    // Only objects count towards the limit: a 64th nested object is accepted and a 65th refused,
    // while a plain string at that depth still passes.
    if (depth > kMaxVdfDepth) return fail("objects nested too deeply");
    ++pos_;
    // Filled in place: the object is never moved whole.
    std::expected<VdfValue, Error> out(std::in_place);
    VdfObject& object = out->value.emplace<VdfObject>();
    for (;;) {
      skip_space();
      if (pos_ >= s_.size()) return fail("unterminated object");
      if (s_[pos_] == '}') {
        ++pos_;
        return out;
      }
      auto key = string();
      if (!key) return std::unexpected(key.error());
      auto v = value(depth + 1);
      if (!v) return std::unexpected(v.error());
      // Repeated keys add to the list instead of replacing: "a" given as 1 and then 2 keeps both,
      // and first("a") returns 1.
      object.entries[std::move(*key)].push_back(std::move(*v));
    }
  }

  // A view of the caller's text; keys and values are copied out of it, so the result does not
  // depend on it.
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<VdfPair, std::string> parse_vdf_text(std::string_view text) {
  return Parser(text).file();
}

}  // namespace oxle::steam
