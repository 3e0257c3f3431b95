/*
 * Lists one media folder as a sorted, filtered page for the interface. media_browse resolves the
 * request to an open folder, and browse_folder reads all its entries, keeps those that match,
 * sorts them and cuts out the page. Artwork is looked up only for the entries on that page,
 * through the same directory descriptor, so the stream has to stay open until the page is built. A
 * failure while listing fails the request, whereas missing artwork just leaves the field empty.
 */
#include "media/browse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "media/names.h"
#include "platform/system_error.h"
#include "storage/text.h"

namespace oxle::media {
namespace {

constexpr std::string_view kTooLarge = "Folder is too large. Choose a smaller Media folder.";

struct Listed {
  std::string name;   // as the file system spells it
  std::string title;  // as text
  std::string lower;
  MediaKind kind;
};

// Closes the directory on every return path, and with it the descriptor that dirfd gives out. A
// null stream is allowed and left alone.
class DirStream {
 public:
  explicit DirStream(DIR* dir) : dir_(dir) {}
  ~DirStream() {
    if (dir_) ::closedir(dir_);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// An empty result has two meanings: with failed set, the entry could not be examined and errno
// says why; otherwise it is simply not listed.
std::optional<MediaKind> listed_kind(int dir_fd, const dirent& entry, bool& failed) {
  unsigned char type = entry.d_type;
  // Some file systems do not report the type in the listing, so it is asked for separately,
  // without following links.
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failed = true;
      return std::nullopt;
    }
    type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  // Links stand for the system's reparse points and are never listed.
  if (type == DT_LNK) return std::nullopt;
  if (type == DT_DIR) return MediaKind::Folder;
  return media_kind(entry.d_name);
}

std::optional<std::string> entry_artwork(AssetApprover* assets, int dir_fd,
                                         const std::string& folder_path, const Listed& entry) {
  if (entry.kind == MediaKind::Folder) {
    // O_NOFOLLOW makes this fail if the folder was replaced by a link after it was listed.
    platform::UniqueFd sub(
        ::openat(dir_fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub) return std::nullopt;
    auto image = folder_artwork_at(sub.get(), join_path(folder_path, entry.name));
    if (!image) return std::nullopt;
    return allow_image(assets, *image);
  }
  if (entry.kind == MediaKind::Photo) {
    struct stat st {};
    // Checked again, because the file may have changed since the listing.
    if (::fstatat(dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
      return std::nullopt;
    return allow_image(assets, join_path(folder_path, entry.name));
  }
  return std::nullopt;
}

}  // namespace

Json page_json(const MediaPage& page) {
  Json items = Json::array();
  for (const MediaEntry& e : page.items) {
    // artworkPath is always present, as null when there is no image.
    items.push_back({{"path", e.path},
                     {"title", e.title},
                     {"kind", media_kind_text(e.kind)},
                     {"artworkPath", e.artwork_path ? Json(*e.artwork_path) : Json(nullptr)}});
  }
  return Json{{"items", std::move(items)}, {"total", page.total}};
}

std::expected<MediaPage, std::string> browse_folder(AssetApprover* assets,
                                                    const ResolvedMediaPath& folder,
                                                    const BrowseRequest& request) {
  const int listing_fd = ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return std::unexpected(platform::last_system_error_text());
  DirStream dir(::fdopendir(listing_fd));
  if (!dir.get()) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(listing_fd);
    return std::unexpected(platform::system_error_text(error));
  }
  const int dir_fd = ::dirfd(dir.get());
  const std::string query = storage::unicode_lower(request.query);

  std::vector<Listed> kept;
  std::size_t count = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it has
    // to be zero beforehand.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(platform::last_system_error_text());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Counts every entry, even those filtered out below. Going over the limit is an error, not a
    // cut, because the order and the total need the whole folder.
    if (++count > kMaxFolderEntries) return std::unexpected(std::string(kTooLarge));
    bool failed = false;
    const auto kind = listed_kind(dir_fd, *entry, failed);
    if (failed) return std::unexpected(platform::last_system_error_text());
    if (!kind) continue;
    std::string title = storage::lossy_utf8(name);
    std::string lower = storage::unicode_lower(title);
    if (!query.empty() && lower.find(query) == std::string::npos) continue;
    kept.push_back({std::string(name), std::move(title), std::move(lower), *kind});
  }

  const bool descending = request.descending;
  std::stable_sort(kept.begin(), kept.end(), [descending](const Listed& a, const Listed& b) {
    const bool a_folder = a.kind == MediaKind::Folder, b_folder = b.kind == MediaKind::Folder;
    // Folders come first in both directions; descending reverses only the names within each group.
    // Names equal in lower case keep the order of the listing.
    if (a_folder != b_folder) return a_folder;
    const int order = a.lower.compare(b.lower);
    return descending ? order > 0 : order < 0;
  });

  MediaPage page;
  page.total = kept.size();
  // An offset past the end gives no items but still the total. Returning here also ensures that
  // the offset fits the cast below.
  if (request.offset >= kept.size()) return page;
  const std::size_t first = static_cast<std::size_t>(request.offset);
  const std::size_t last = std::min(kept.size(), first + kPageSize);

  // Trailing slashes go, so that "Films/" and "Films" both give "Films/Title".
  std::string_view base = request.relative_path;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  for (std::size_t i = first; i < last; ++i) {
    Listed& entry = kept[i];
    MediaEntry out;
    out.path = request.relative_path.empty() ? entry.title : std::string(base) + "/" + entry.title;
    out.kind = entry.kind;
    out.artwork_path = entry_artwork(assets, dir_fd, folder.path, entry);
    // Moved only now, since out.path above is built from the same string.
    out.title = std::move(entry.title);
    page.items.push_back(std::move(out));
  }
  return page;
}

std::expected<MediaPage, std::string> media_browse(AssetApprover* assets,
                                                   std::string_view root_id,
                                                   const BrowseRequest& request) {
  // The folder holds the open descriptor, so it has to outlive the call to browse_folder.
  auto folder = resolve_media_path(root_id, request.relative_path);
  if (!folder) return std::unexpected(folder.error());
  return browse_folder(assets, *folder, request);
}

}  // namespace oxle::media
