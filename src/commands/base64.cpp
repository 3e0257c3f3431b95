/*
 * Encodes through libsodium into a string sized for the padded text and its terminating zero, then
 * cuts that zero off.
 */
#include "commands/base64.h"

#include <sodium.h>

namespace oxle {

std::string encode_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // 3 bytes give 5 characters here, cut to 4; empty input goes from 1 to 0.
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

}  // namespace oxle
