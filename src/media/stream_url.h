// The check that lets a stream address reach an external player: only a stream of the
// configured media server, in exactly the form the player builds.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace oxle::media {

// One or more ASCII letters, digits, "_" or "-".
bool is_media_item_id(std::string_view id);

// Checks `stream` against the configured `server` address; gives the stream in the URL parser's
// normalised form (its query unchanged), or the message that says what is wrong.
std::expected<std::string, std::string> check_player_stream_url(std::string_view server,
                                                                std::string_view stream,
                                                                bool video);

}  // namespace oxle::media
