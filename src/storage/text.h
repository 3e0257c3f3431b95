// Text helpers the features share: strict UTF-8 checks and conversion, case folding, and the
// blank and JSON checks of the stores, the atomic save and the workspace.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxle::storage {

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view bytes);
// Nothing but Unicode white space (U+FEFF is none); text that is not UTF-8 is not blank.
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

// Bytes as valid UTF-8, each maximal invalid subsequence replaced by one U+FFFD (the W3C form);
// for paths and names handed to the page.
std::string lossy_utf8(std::string_view bytes);

// The full Unicode lower-case form of valid UTF-8 text (locale-independent).
std::string unicode_lower(std::string_view text);

// ASCII letters lower-cased, every other byte kept.
std::string ascii_lower(std::string_view text);

}  // namespace oxle::storage
