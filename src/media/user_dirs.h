// The XDG user directories (Music, Videos) as user-dirs.dirs names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxle::media {

// The folder of `key` ("XDG_MUSIC_DIR") from user-dirs.dirs, as the platform reads it: nothing
// when the key is unset or names the home folder itself.
std::optional<std::string> xdg_user_dir(std::string_view key);

}  // namespace oxle::media
