// The XDG user directories (Music, Videos) as user-dirs.dirs names them, or their defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxle::media {

// The folder of `key` ("XDG_MUSIC_DIR") as the platform reads it: the one user-dirs.dirs names,
// else the default folder (~/Music) when it exists; nothing when the file names the home folder
// itself.
std::optional<std::string> xdg_user_dir(std::string_view key);

}  // namespace oxle::media
