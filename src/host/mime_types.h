// MIME types by file extension, for the embedded UI files and the files of the asset protocol.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace oxle::host {

// Picks a MIME type from the text after the last dot of a path, compared without regard to case
// against a fixed table. The returned view points at a string literal, so it stays valid after the
// path is gone. A path with no extension, or one the table lacks, gets the generic binary type.
inline std::string_view mime_type_for_path(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: in "/a.b/song" the dot is at 2 and the
  // slash at 4, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  // A trailing dot gives an empty extension, which matches no entry.
  std::string ext(path.substr(dot + 1));
  // The unsigned parameter matters: std::tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Entry {
    std::string_view ext, mime;
  };
  // Keys must be lowercase and without the dot, because the lookup is an exact match on the
  // lowered extension.
  static constexpr Entry kTable[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"avif", "image/avif"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"mp3", "audio/mpeg"},
      {"flac", "audio/flac"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"opus", "audio/ogg"},
      {"wav", "audio/wav"},
      {"m4a", "audio/mp4"},
      {"aac", "audio/aac"},
      {"wma", "audio/x-ms-wma"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"webm", "video/webm"},
      {"mkv", "video/x-matroska"},
      {"mov", "video/quicktime"},
      {"avi", "video/x-msvideo"},
      {"wmv", "video/x-ms-wmv"},
  };
  for (const auto& e : kTable)
    if (e.ext == ext) return e.mime;
  return "application/octet-stream";
}

}  // namespace oxle::host
