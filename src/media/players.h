// Local files for the page's players, and the external players the user approved: the picked
// program is remembered in a small file and checked again before every start.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace oxle {
class AssetApprover;
struct Services;
namespace platform {
class Launcher;
}
}  // namespace oxle

namespace oxle::media {

// Allows the media file `relative_path` of root `root_id` in the asset scope and gives its path.
std::expected<std::string, std::string> media_resolve(AssetApprover* assets,
                                                      std::string_view root_id,
                                                      std::string_view relative_path);

// The canonical path of `candidate` when it is a regular file that may be executed.
std::expected<std::string, std::string> check_player_executable(const std::string& candidate);

// Asks for the video or audio player's program and approves it; nothing when cancelled.
std::expected<std::optional<std::string>, std::string> choose_external_player(Services& services,
                                                                              bool video);

struct PlayerLaunch {
  std::string path;  // the approved program, as the page stored it
  bool video = false;
  std::optional<std::string> root_id, relative_path;  // a local file
  std::optional<std::string> url;                     // or a stream of the configured server
};

// Starts the approved player with the one checked source as its only argument.
std::expected<void, std::string> launch_external_player(platform::Launcher* launcher,
                                                        const PlayerLaunch& launch);

}  // namespace oxle::media
