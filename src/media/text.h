// Text forms of names and paths as the media commands compare and return them.
#pragma once

#include <string>
#include <string_view>

namespace oxle::media {

// `bytes` as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

// The full Unicode lower-case form of valid UTF-8 text (locale-independent).
std::string unicode_lower(std::string_view text);

// ASCII letters lower-cased, every other byte kept.
std::string ascii_lower(std::string_view text);

}  // namespace oxle::media
