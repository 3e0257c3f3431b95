#include <array>
#include <utility>

#include "media/library.h"
#include "media/names.h"
#include "media/text.h"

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

std::optional<MediaKind> media_kind(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, MediaKind>, 24> kExtensions{{
      {"mp3", MediaKind::Audio},  {"m4a", MediaKind::Audio},  {"aac", MediaKind::Audio},
      {"ogg", MediaKind::Audio},  {"oga", MediaKind::Audio},  {"wav", MediaKind::Audio},
      {"flac", MediaKind::Audio}, {"opus", MediaKind::Audio}, {"mp4", MediaKind::Video},
      {"m4v", MediaKind::Video},  {"mkv", MediaKind::Video},  {"mov", MediaKind::Video},
      {"avi", MediaKind::Video},  {"wmv", MediaKind::Video},  {"webm", MediaKind::Video},
      {"jpg", MediaKind::Photo},  {"jpeg", MediaKind::Photo}, {"png", MediaKind::Photo},
      {"gif", MediaKind::Photo},  {"bmp", MediaKind::Photo},  {"ico", MediaKind::Photo},
      {"jfif", MediaKind::Photo}, {"webp", MediaKind::Photo}, {"avif", MediaKind::Photo},
  }};
  const auto ext = extension_of(file_name_of(path));
  if (!ext || ext->size() > 4) return std::nullopt;
  // Called for every file of a listing or a search: lower-cased in place, no allocation.
  char buffer[4];
  for (std::size_t i = 0; i < ext->size(); ++i) {
    const char c = (*ext)[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view lower(buffer, ext->size());
  for (const auto& [e, kind] : kExtensions)
    if (e == lower) return kind;
  return std::nullopt;
}

}  // namespace oxle::media
