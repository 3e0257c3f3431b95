// Text checks shared by the stores, the atomic save and the workspace.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxle::storage {

bool is_valid_utf8(std::string_view bytes);
bool is_blank(std::string_view text);

// Where UTF-8 decoding first fails: "invalid utf-8 sequence of 1 bytes from index 3", or
// "incomplete utf-8 byte sequence from index 7"; nothing for valid UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);

// The text without any number of leading byte-order marks (U+FEFF).
std::string_view strip_leading_boms(std::string_view text);

// Whether `text` parses as one JSON value exactly as given.
bool parses_as_json(std::string_view text);
// The JSON reader's message for `text` (with line and column), or nothing when it parses.
std::optional<std::string> json_error(std::string_view text);

// Not blank, and JSON once leading byte-order marks are removed.
bool is_nonblank_json(std::string_view text);

// Bytes as valid UTF-8, each invalid sequence replaced by U+FFFD; for paths handed to the page.
std::string lossy_utf8(std::string_view bytes);

}  // namespace oxle::storage
