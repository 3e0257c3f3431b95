// The choice of the embedded picture that an audio file's metadata hands to the page inline.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::media {

// Pictures above this size are never encoded into a reply.
inline constexpr std::size_t kMaxCoverBytes = 512 * 1024;

// The picture type of a front cover in the ID3v2 numbering (also used by FLAC and Xiph comments).
inline constexpr int kFrontCover = 3;

// The MIME text of a picture from the type its tag stores: the stored text as it is, except the
// common misspelling "image/jpg", which counts as "image/jpeg"; nothing for an empty text.
std::optional<std::string> picture_mime_text(std::string_view stored);

// Small enough, and PNG, JPEG or WebP by its exact (case-sensitive) MIME text.
bool is_eligible_picture(const std::optional<std::string>& mime, std::size_t size);

struct CoverPicture {
  std::string mime;
  std::string bytes;
};

// Walks the pictures of a file in tag order and keeps the first eligible front cover, else the
// first eligible picture. Only the kept picture's bytes are copied.
class CoverChooser {
 public:
  void consider(const std::optional<std::string>& mime, int picture_type, const char* data,
                std::size_t size);
  // True once a front cover was kept: later pictures cannot change the choice.
  bool settled() const { return front_; }
  std::optional<CoverPicture> take() { return std::move(chosen_); }

 private:
  std::optional<CoverPicture> chosen_;
  bool front_ = false;
};

// "data:" + MIME + ";base64," + the bytes in standard, padded Base64.
std::string cover_data_url(const CoverPicture& picture);

}  // namespace oxle::media
