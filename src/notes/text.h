// Turning file-system bytes into the text commands answer with.
#pragma once

#include <string>
#include <string_view>

namespace oxle::notes {

// `bytes` as UTF-8 text: each byte that does not start a well-formed sequence becomes U+FFFD, so
// a name that is not valid UTF-8 can still be shown (and serialised as JSON).
std::string to_text(std::string_view bytes);

}  // namespace oxle::notes
