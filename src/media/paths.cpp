/*
 * Turns a root id and a relative path into an absolute path and an open descriptor of the same
 * file inside that root. The relative text is checked and normalised before the disk is touched;
 * then the root is canonicalised and opened, and the target is opened beneath the root's
 * descriptor. A link met on the way from the root ends in an error and is not followed.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "media/library.h"
#include "media/names.h"
#include "media/roots.h"
#include "platform/system_error.h"
#include "platform/nofollow.h"

namespace oxle::media {
namespace {

constexpr std::string_view kUnknownRoot = "Unknown Media folder";
constexpr std::string_view kNotRelative = "Media paths must be relative to an approved folder";
constexpr std::string_view kEscapes = "Media path escapes its approved folder";

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The normal components of `relative`, joined with "/"; both separators split, as on the
// system the paths are written for. Leading separators, drive prefixes and ".." are refused.
std::expected<std::string, std::string> relative_components(std::string_view relative) {
  if (!relative.empty() && is_separator(relative.front()))
    return std::unexpected(std::string(kNotRelative));
  if (relative.size() >= 2 && is_ascii_letter(relative[0]) && relative[1] == ':')
    return std::unexpected(std::string(kNotRelative));
  std::string joined;
  std::size_t start = 0;
  // The <= admits one empty part at the very end, which is skipped, and end + 1 then passes the
  // size and stops the loop. "a//./b\c" is read as "a", "", ".", "b" and "c" and gives "a/b/c".
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    const std::string_view part = relative.substr(start, end - start);
    // Refused wherever it stands, even in "a/../b", which would stay inside the root.
    if (part == "..") return std::unexpected(std::string(kNotRelative));
    if (!part.empty() && part != ".") {
      if (!joined.empty()) joined += '/';
      joined += part;
    }
    start = end + 1;
  }
  return joined;
}

}  // namespace

std::expected<ResolvedMediaPath, std::string> resolve_beneath(const std::string& root_path,
                                                              std::string_view relative_path) {
  auto relative = relative_components(relative_path);
  if (!relative) return std::unexpected(relative.error());
  // System calls take C strings and would stop at a zero byte, so the file opened would differ
  // from the text checked and returned.
  if (root_path.find('\0') != std::string::npos || relative->find('\0') != std::string::npos)
    return std::unexpected(platform::system_error_text(EINVAL));

  auto resolved = platform::canonical_path(root_path);
  if (!resolved) return std::unexpected(platform::last_system_error_text());
  ResolvedMediaPath out;
  out.path = std::move(*resolved);

  // The root was just canonicalised: a link met while opening it means it changed meanwhile.
  platform::UniqueFd root(platform::open_nofollow(out.path, O_PATH));
  if (!root) {
    if (errno == ELOOP) return std::unexpected(std::string(kEscapes));
    return std::unexpected(platform::last_system_error_text());
  }
  // An empty text, or one such as "." that normalises to nothing, means the root itself.
  if (relative->empty()) {
    out.fd = std::move(root);
    return out;
  }
  platform::UniqueFd target(platform::open_beneath(root.get(), *relative, O_PATH));
  if (!target) {
    // openat2 reports a refused link as ELOOP and a step out of the starting folder as EXDEV.
    // Other failures, such as a missing file, keep the system's own text.
    if (errno == ELOOP || errno == EXDEV) return std::unexpected(std::string(kEscapes));
    return std::unexpected(platform::last_system_error_text());
  }
  // The walk without openat2 opens a final link itself rather than refusing it.
  struct stat st {};
  if (::fstat(target.get(), &st) != 0) return std::unexpected(platform::last_system_error_text());
  if (S_ISLNK(st.st_mode)) return std::unexpected(std::string(kEscapes));
  // Joining the texts is enough to name the file, since no component below the root was a link
  // that could lead elsewhere.
  out.path = join_path(out.path, *relative);
  out.fd = std::move(target);
  return out;
}

std::expected<ResolvedMediaPath, std::string> resolve_media_path(std::string_view root_id,
                                                                 std::string_view relative_path) {
  auto roots = load_media_roots();
  if (!roots) return std::unexpected(roots.error());
  for (const MediaRoot& root : *roots) {
    // The first root with this id decides: if resolving beneath it fails, that error is returned
    // and no other root is tried.
    if (root.id == root_id) return resolve_beneath(root.path, relative_path);
  }
  return std::unexpected(std::string(kUnknownRoot));
}

}  // namespace oxle::media
