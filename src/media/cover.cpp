/*
 * Reduces the pictures embedded in an audio file to at most one inline image. CoverChooser sifts
 * the pictures in the order they are offered, by size and MIME text, and cover_data_url encodes
 * the one it kept. The chooser sets front_ only together with chosen_, and from then on ignores
 * further pictures.
 */
#include "media/cover.h"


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
  // A kept picture gives way only to a front cover. With eligible pictures of types 4, 3 and 3,
  // the first is kept, the second replaces it and the third is ignored.
  if (chosen_ && !front) return;
  chosen_ = CoverPicture{*mime, std::string(data, size)};
  front_ = front;
}

std::string cover_data_url(const CoverPicture& picture) {
  // A plain table encoder: the covers of a whole page pass through here, and a constant-time
  // one (meant for secrets) costs several times as much.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string prefix = "data:" + picture.mime + ";base64,";
  const auto* in = reinterpret_cast<const unsigned char*>(picture.bytes.data());
  const std::size_t n = picture.bytes.size();
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Filling with '=' up front means the tail below writes only real characters and the padding is
  // already in place.
  std::string out(prefix.size() + (n + 2) / 3 * 4, '=');
  out.replace(0, prefix.size(), prefix);
  char* o = out.data() + prefix.size();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (i < n) {
    // One leftover byte writes two characters and leaves "=="; two write three and leave "=".
    const unsigned v = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (i + 1 < n) o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace oxle::media
