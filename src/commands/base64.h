// Standard padded Base64, as HTTP headers, answers to the page and protected secrets carry bytes.
#pragma once

#include <string>
#include <string_view>

namespace oxle {

std::string encode_base64(std::string_view bytes);

}  // namespace oxle
