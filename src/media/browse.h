// One folder of a media root, a page at a time: folders first, then by lower-cased title.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json.h"
#include "media/library.h"

namespace oxle {
class AssetApprover;
}

namespace oxle::media {

inline constexpr std::size_t kMaxFolderEntries = 20'000;
inline constexpr std::size_t kPageSize = 48;

struct MediaEntry {
  std::string path;   // relative to the root, "/" separated
  std::string title;  // the file or folder name
  MediaKind kind;
  std::optional<std::string> artwork_path;  // already allowed in the asset scope
};

struct MediaPage {
  std::vector<MediaEntry> items;
  std::uint64_t total = 0;  // entries passing the filter, over all pages
};

Json page_json(const MediaPage& page);

struct BrowseRequest {
  std::string_view relative_path;
  std::uint64_t offset = 0;
  bool descending = false;
  std::string_view query;
};

// Lists the folder `root_id`/`relative_path`; photos and folder artwork of the page are allowed
// in `assets` one by one.
std::expected<MediaPage, std::string> media_browse(AssetApprover* assets,
                                                   std::string_view root_id,
                                                   const BrowseRequest& request);

// The same for a folder already resolved inside its root.
std::expected<MediaPage, std::string> browse_folder(AssetApprover* assets,
                                                    const ResolvedMediaPath& folder,
                                                    const BrowseRequest& request);

}  // namespace oxle::media
