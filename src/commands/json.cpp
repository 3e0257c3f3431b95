/*
 * Reads JSON text with NUL bytes refused, and measures nesting both in parsed values and in raw
 * text. The raw scan can run before parsing, so a text that is too deep need not be built into a
 * value at all.
 */
#include "commands/json.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace oxle {

Json parse_json(std::string_view text, const Json::parser_callback_t& callback) {
  Json value = Json::parse(text.begin(), text.end(), callback);
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    // The position in the reader's own terms: lines from 1, the column counting the NUL.
    nlohmann::detail::position_t at;
    at.chars_read_total = nul + 1;
    const auto line_start = text.rfind('\n', nul);
    at.lines_read = static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    // For "[]", a line break and then a NUL, nul is 3 and line_start is 2, which gives column 1
    // after one line read.
    at.chars_read_current_line = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
    throw Json::parse_error::create(
        101, at, "syntax error while parsing value - unexpected null byte", nullptr);
  }
  return value;
}

Json parse_json_or_discarded(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

bool nested_deeper_than(const Json& value, std::size_t limit) {
  // An explicit stack of pointers into `value`, which must stay unchanged meanwhile; the root
  // starts at depth 1.
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (depth > limit) return true;
    for (const auto& child : *v)
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

bool text_nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // With a limit of 1, "[[1]]" is refused at its second bracket.
      if (++depth > limit) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      // The depth test above keeps a stray closing bracket from wrapping the unsigned count; the
      // parser deals with such text.
      --depth;
    }
  }
  return false;
}

}  // namespace oxle
