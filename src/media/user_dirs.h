// The XDG user directories (Music, Videos) as user-dirs.dirs names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxle::media {

// The folder of `key` ("XDG_MUSIC_DIR") from $XDG_CONFIG_HOME/user-dirs.dirs, $HOME expanded and
// trailing slashes dropped. Nothing when the key is unset or names the home folder itself,
// which the XDG rules use to switch a directory off.
std::optional<std::string> xdg_user_dir(std::string_view key);

}  // namespace oxle::media
