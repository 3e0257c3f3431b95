// The JSON value type of commands, their arguments and their answers, and the one way texts
// from the page or from disk are read into it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace oxle {
using Json = nlohmann::json;

// Reads `text` as one JSON value, like Json::parse (and throwing its parse_error), except that
// a NUL byte is refused where it stands: the reader alone stops there as if the text ended, so
// "[] <NUL> anything" would read as []. No JSON text holds a NUL byte (inside strings a raw
// control character is refused too). `callback` as for Json::parse.
Json parse_json(std::string_view text, const Json::parser_callback_t& callback = nullptr);

// The same without exceptions: a discarded value (is_discarded()) when `text` is not JSON.
Json parse_json_or_discarded(std::string_view text);

// Whether `value` holds arrays or objects nested more than `limit` levels (the value itself
// counting as one level when it is an array or object). Iterative, so any depth is safe.
bool nested_deeper_than(const Json& value, std::size_t limit);

// The same for JSON text, without parsing it: a bound to check before a text is read.
bool text_nested_deeper_than(std::string_view json_text, std::size_t limit);

}  // namespace oxle
