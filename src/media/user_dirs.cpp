/*
 * Passes the media code's user folder lookup to the platform layer, returning plain path text.
 */
#include "media/user_dirs.h"

#include "platform/system_paths.h"

namespace oxle::media {

std::optional<std::string> xdg_user_dir(std::string_view key) {
  auto dir = platform::system_paths().user_dir(key);
  if (!dir) return std::nullopt;
  return dir->string();
}

}  // namespace oxle::media
