/*
 * Gathers the details of one audio file for a reply. media_metadata resolves the path inside its
 * root, looks up the folder's artwork on request, reopens the file for reading and merges its tags
 * into one MediaMetadata, which metadata_json turns into JSON. Failing to resolve, open or read
 * the file ends the call with an error text, while a missing cover or missing artwork only leaves
 * its field empty.
 */
#include "media/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "media/library.h"
#include "media/names.h"
#include "media/tag_reader.h"
#include "platform/nofollow.h"
#include "platform/system_error.h"

namespace oxle::media {
namespace {

constexpr std::string_view kNotAudio = "Not an audio file";
constexpr std::uint64_t kTicksPerMillisecond = 10'000;

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

std::string parent_of(const std::string& path) {
  // "/a/b.mp3" gives "/a", "/b.mp3" gives "/" and a bare "b.mp3" gives ".".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The resolved file opened for reading: again without following any link, and only when it is
// still the very file that the resolution reached.
std::expected<platform::UniqueFd, std::string> open_for_reading(const ResolvedMediaPath& file) {
  // The descriptor from the resolution is O_PATH and cannot be read from, hence the second open by
  // path. Without O_NONBLOCK, opening a pipe would wait for a writer.
  platform::UniqueFd fd(platform::open_nofollow(file.path, O_RDONLY | O_NONBLOCK));
  if (!fd) return std::unexpected(platform::last_system_error_text());
  struct stat opened {}, resolved {};
  if (::fstat(fd.get(), &opened) != 0 || ::fstat(file.fd.get(), &resolved) != 0)
    return std::unexpected(platform::last_system_error_text());
  if (S_ISDIR(opened.st_mode)) return std::unexpected(platform::system_error_text(EISDIR));
  // Device and inode together identify a file. The resolved descriptor is still open, so its inode
  // number cannot pass to a new file meanwhile, and an equal pair means the same file.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != resolved.st_dev ||
      opened.st_ino != resolved.st_ino)
    return std::unexpected(std::string(kUnreadableAudio));
  // Reads of a regular file never block; the flag only kept a swapped-in pipe from stalling.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Json metadata_json(const MediaMetadata& m) {
  return Json{{"title", optional_text(m.title)},
              {"artist", optional_text(m.artist)},
              {"album", optional_text(m.album)},
              {"durationTicks", m.duration_ticks},
              {"coverUrl", optional_text(m.cover_url)},
              {"artworkPath", optional_text(m.artwork_path)}};
}

std::expected<MediaMetadata, std::string> media_metadata(AssetApprover* assets,
                                                         std::string_view root_id,
                                                         std::string_view relative_path,
                                                         bool include_folder_artwork) {
  auto file = resolve_media_path(root_id, relative_path);
  if (!file) return std::unexpected(file.error());
  // Only the name is judged here: a folder called "live.mp3" passes and is refused later by
  // open_for_reading.
  if (media_kind(file->path) != MediaKind::Audio) return std::unexpected(std::string(kNotAudio));

  MediaMetadata out;
  if (include_folder_artwork) {
    if (auto artwork = folder_artwork(parent_of(file->path)))
      out.artwork_path = allow_image(assets, *artwork);
  }

  auto fd = open_for_reading(*file);
  if (!fd) return std::unexpected(fd.error());
  const auto extension = extension_of(file_name_of(file->path));
  // The descriptor moves into the reader, so fd must not be used after this. The extension is a
  // view into file->path, which has to stay unchanged until the read is done.
  auto tags = read_audio_file(std::move(*fd), extension.value_or(""));
  if (!tags) return std::unexpected(tags.error());

  out.title = std::move(tags->title);
  out.artist = std::move(tags->artist);
  out.album = std::move(tags->album);
  // One tick is 100 nanoseconds, so 1,500 ms become 15,000,000 ticks.
  out.duration_ticks = tags->duration_ms * kTicksPerMillisecond;
  if (tags->cover) out.cover_url = cover_data_url(*tags->cover);
  return out;
}

}  // namespace oxle::media
