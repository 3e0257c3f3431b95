// The approved media folders: the user's Music and Videos folders and the folders added through
// the picker, kept in media_roots.json in the configuration folder.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json.h"
#include "storage/poisonable_mutex.h"

namespace oxle {
struct Services;
}

namespace oxle::media {

struct MediaRoot {
  std::string id;
  std::string name;
  std::string path;
  std::string kind;  // "system" or "custom"
  bool operator==(const MediaRoot&) const = default;
};

Json root_json(const MediaRoot& root);

// At most one media picker (adding a folder, approving an external player) is open at a time;
// taken with a try-lock, before any other lock.
std::mutex& media_picker_lock();
// Held around each read-modify-write of media_roots.json.
storage::PoisonableMutex& media_roots_lock();

inline constexpr std::size_t kMaxCustomRoots = 64;

// The added roots as stored: a JSON array of objects with the four keys as text.
std::expected<std::vector<MediaRoot>, std::string> parse_added_roots(std::string_view text);
// The compact form written to media_roots.json, keys in the order id, name, path, kind.
std::string serialize_added_roots(const std::vector<MediaRoot>& roots);

// The added roots from media_roots.json (or its backup); empty when neither exists.
std::expected<std::vector<MediaRoot>, std::string> load_added_roots();
// Music, Videos (each when the system knows it), then the added roots in file order.
std::expected<std::vector<MediaRoot>, std::string> load_media_roots();

// Asks for a folder and adds it; nothing when the picker is cancelled. A folder already listed
// gives its existing entry and nothing is written.
std::expected<std::optional<MediaRoot>, std::string> add_media_folder(Services& services);
// Removes the added root `id`; built-in or unknown identifiers change nothing.
std::expected<void, std::string> remove_media_folder(std::string_view id);

}  // namespace oxle::media
