/*
 * Splits and joins file names purely as text; the splitting functions return views into their
 * argument, which must outlive the result.
 */
#include "media/names.h"

namespace oxle::media {

std::string_view file_name_of(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  return name;
}

std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // "a.tar.gz" gives "gz", while "song." gives an empty extension, which is not the same as none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string join_path(const std::string& folder, std::string_view name) {
  std::string out = folder;
  // "/" gets no second slash, and an empty folder gives "/name".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace oxle::media
