/*
 * Finds the media kind of a file from its name alone, without opening the file, and gives each
 * kind its text. media_kind cuts a path down to its last component for media_kind_of_name, which
 * lower-cases the extension, packs it into one integer and scans a table of integers packed the
 * same way at compile time.
 */
#include <array>
#include <cstdint>
#include <utility>

#include "media/library.h"
#include "media/names.h"

namespace oxle::media {

std::string_view media_kind_text(MediaKind kind) {
  switch (kind) {
    case MediaKind::Folder:
      return "Folder";
    case MediaKind::Video:
      return "Video";
    case MediaKind::Audio:
      return "Audio";
    case MediaKind::Photo:
      return "Photo";
  }
  return "";
}

namespace {

// An extension of up to four letters as one number, so the table is searched without a string
// comparison per entry (this runs for every file of a listing or a search).
constexpr std::uint64_t pack(std::string_view ext) {
  std::uint64_t v = 0;
  for (char c : ext) v = (v << 8) | static_cast<unsigned char>(c);
  // The length sits above the 32 bits of text, so "mp3" becomes 0x3006D7033. Without it, a zero
  // byte in front of "mp3" would give the same number as "mp3" itself.
  return v | (static_cast<std::uint64_t>(ext.size()) << 32);
}

}  // namespace

std::optional<MediaKind> media_kind_of_name(std::string_view name) {
  // An entry must be lower case and at most four characters long, because the key is lower-cased
  // and longer extensions are turned away before the search.
  static constexpr std::array<std::pair<std::uint64_t, MediaKind>, 24> kExtensions{{
      {pack("mp3"), MediaKind::Audio},  {pack("m4a"), MediaKind::Audio},
      {pack("aac"), MediaKind::Audio},  {pack("ogg"), MediaKind::Audio},
      {pack("oga"), MediaKind::Audio},  {pack("wav"), MediaKind::Audio},
      {pack("flac"), MediaKind::Audio}, {pack("opus"), MediaKind::Audio},
      {pack("mp4"), MediaKind::Video},  {pack("m4v"), MediaKind::Video},
      {pack("mkv"), MediaKind::Video},  {pack("mov"), MediaKind::Video},
      {pack("avi"), MediaKind::Video},  {pack("wmv"), MediaKind::Video},
      {pack("webm"), MediaKind::Video}, {pack("jpg"), MediaKind::Photo},
      {pack("jpeg"), MediaKind::Photo}, {pack("png"), MediaKind::Photo},
      {pack("gif"), MediaKind::Photo},  {pack("bmp"), MediaKind::Photo},
      {pack("ico"), MediaKind::Photo},  {pack("jfif"), MediaKind::Photo},
      {pack("webp"), MediaKind::Photo}, {pack("avif"), MediaKind::Photo},
  }};
  const auto ext = extension_of(name);
  // The limit of four protects both the buffer below and the length bits in pack. A name such as
  // "song." has an empty extension and gets no kind.
  if (!ext || ext->empty() || ext->size() > 4) return std::nullopt;
  char lower[4];
  for (std::size_t i = 0; i < ext->size(); ++i) {
    const char c = (*ext)[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::uint64_t key = pack(std::string_view(lower, ext->size()));
  for (const auto& [e, kind] : kExtensions)
    if (e == key) return kind;
  return std::nullopt;
}

std::optional<MediaKind> media_kind(std::string_view path) {
  return media_kind_of_name(file_name_of(path));
}

}  // namespace oxle::media
