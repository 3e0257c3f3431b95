/*
 * Picks the one image that stands for a folder and asks for it to be allowed for display.
 * folder_artwork resolves and opens a folder by path, while folder_artwork_at works on a folder
 * already open; it ranks the image names first and then checks the files in that order until one
 * passes. The result is only a path, which allow_image must still get approved before it is shown.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "commands/asset_approval.h"
#include "media/library.h"
#include "media/names.h"
#include "platform/nofollow.h"
#include "storage/text.h"

namespace oxle::media {
namespace {

// Bounds the work in huge folders: the scan stops here and chooses among the images found so far,
// without an error.
constexpr std::size_t kMaxScannedEntries = 20'000;
constexpr off_t kMaxArtworkBytes = 12 * 1024 * 1024;

// The order is also the preference: "poster.jpg" (0) beats "poster.png" (3).
constexpr std::array<std::string_view, 9> kImageExtensions = {"jpg", "jpeg", "jfif", "png", "webp",
                                                              "gif", "bmp",  "avif", "ico"};

int stem_rank(std::string_view lower_stem) {
  if (lower_stem == "poster") return 0;
  if (lower_stem == "folder") return 1;
  if (lower_stem == "default") return 2;
  return 3;
}

// lower_name serves only for sorting. name keeps the exact bytes, which the file system calls
// need.
struct Candidate {
  int stem_rank;
  int extension_rank;
  std::string lower_name;
  std::string name;
};

}  // namespace

std::optional<std::string> folder_artwork_at(int dir_fd, const std::string& canonical_folder) {
  // A descriptor of our own, so the listing neither moves nor closes the caller's.
  int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listing_fd);
  if (!dir) {
    ::close(listing_fd);
    // fdopendir takes over the descriptor only when it succeeds, so on failure it is closed here
    // by hand.
    return std::nullopt;
  }
  std::vector<Candidate> candidates;
  std::size_t seen = 0;
  while (seen < kMaxScannedEntries) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++seen;
    const auto ext = extension_of(name);
    if (!ext) continue;
    const std::string lower_ext = storage::ascii_lower(*ext);
    const auto found = std::find(kImageExtensions.begin(), kImageExtensions.end(), lower_ext);
    if (found == kImageExtensions.end()) continue;
    const int stem = stem_rank(storage::ascii_lower(stem_of(name)));
    // Images without a preferred stem are ordered by name alone.
    const int extension = stem == 3 ? 0 : static_cast<int>(found - kImageExtensions.begin());
    candidates.push_back(
        {stem, extension, storage::unicode_lower(storage::lossy_utf8(name)), std::string(name)});
  }
  // The exact name comes last to settle ties such as "A.png" and "a.png", so the choice does not
  // depend on the order of the listing.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.stem_rank, a.extension_rank, a.lower_name, a.name) <
           std::tie(b.stem_rank, b.extension_rank, b.lower_name, b.name);
  });
  std::optional<std::string> chosen;
  for (const Candidate& c : candidates) {
    struct stat st {};
    // A candidate that is gone, a link, a folder or too big is passed over, and the next best gets
    // its chance.
    if (::fstatat(::dirfd(dir), c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) continue;
    if (st.st_size > kMaxArtworkBytes) continue;
    // Neither the folder nor the name holds a link, so the joined path is canonical and inside.
    chosen = join_path(canonical_folder, c.name);
    break;
  }
  ::closedir(dir);
  return chosen;
}

std::optional<std::string> folder_artwork(const std::string& folder) {
  const auto resolved = platform::canonical_path(folder);
  if (!resolved) return std::nullopt;
  const std::string& canonical = *resolved;
  platform::UniqueFd fd(platform::open_nofollow(canonical, O_RDONLY | O_DIRECTORY));
  if (!fd) return std::nullopt;
  // The resolved path goes along with the descriptor, since the result is built from it.
  return folder_artwork_at(fd.get(), canonical);
}

std::optional<std::string> allow_image(AssetApprover* assets,
                                       const std::string& canonical_path) {
  if (!assets) return std::nullopt;
  auto allowed = assets->allow_file(canonical_path);
  // The scope canonicalises again; a different answer means a link was swapped in meanwhile.
  if (!allowed || *allowed != canonical_path) return std::nullopt;
  // Converted only after the comparison, which needs the exact bytes.
  return storage::lossy_utf8(*allowed);
}

}  // namespace oxle::media
