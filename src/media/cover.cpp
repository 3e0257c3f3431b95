#include "media/cover.h"

#include <sodium.h>

namespace oxle::media {

std::optional<std::string> picture_mime_text(std::string_view stored) {
  if (stored.empty()) return std::nullopt;
  if (stored == "image/jpg") return std::string("image/jpeg");
  return std::string(stored);
}

bool is_eligible_picture(const std::optional<std::string>& mime, std::size_t size) {
  if (!mime || size > kMaxCoverBytes) return false;
  return *mime == "image/png" || *mime == "image/jpeg" || *mime == "image/webp";
}

void CoverChooser::consider(const std::optional<std::string>& mime, int picture_type,
                            const char* data, std::size_t size) {
  if (front_ || !is_eligible_picture(mime, size)) return;
  const bool front = picture_type == kFrontCover;
  if (chosen_ && !front) return;
  chosen_ = CoverPicture{*mime, std::string(data, size)};
  front_ = front;
}

std::string cover_data_url(const CoverPicture& picture) {
  const std::size_t encoded_size =
      sodium_base64_ENCODED_LEN(picture.bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string encoded(encoded_size, '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(picture.bytes.data()),
                    picture.bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded_size - 1);  // the terminating NUL
  return "data:" + picture.mime + ";base64," + encoded;
}

}  // namespace oxle::media
