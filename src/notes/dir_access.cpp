/*
 * Opens, reads and deletes below a notes folder by descriptor, so that a name is looked up in a
 * folder already held open. open_note_dir gives the caller that folder; read_file_at and
 * remove_tree_at then take its descriptor and a single entry name. Errors travel as errno values,
 * which access_error_text can turn into a message, so errno has to be taken before a further call
 * could change it.
 */
#include "notes/dir_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "notes/paths.h"
#include "platform/system_error.h"

namespace oxle::notes {

std::string access_error_text(int error_number) {
  if (error_number == ELOOP) return std::string(kNoLinks);
  if (error_number == EXDEV) return std::string(kStayInside);
  return platform::system_error_text(error_number);
}

// count must not exceed parts.size(). With parts {a, b, c.md}, a count of 2 opens root/a/b, the
// folder that holds the note, and a count of 0 gives the root itself.
std::expected<platform::UniqueFd, int> open_note_dir(const std::filesystem::path& root,
                                                     const std::vector<std::string>& parts,
                                                     std::size_t count) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY;
  platform::UniqueFd root_fd(platform::open_nofollow(root.native(), kFlags));
  if (!root_fd) return std::unexpected(errno);
  if (count == 0) return root_fd;
  std::string relative;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) relative += '/';
    relative += parts[i];
  }
  platform::UniqueFd dir(platform::open_beneath(root_fd.get(), relative, kFlags));
  if (!dir) return std::unexpected(errno);
  return dir;
}

std::expected<BoundedRead, int> read_file_at(int dir_fd, const std::string& name,
                                             std::size_t limit) {
  // Non-blocking, so that a named pipe given a note's name cannot hang the read.
  platform::UniqueFd fd(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  BoundedRead out;
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    out.too_large = true;
    return out;
  }
  // One byte past the limit tells a file that grew since fstat.
  out.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.bytes.size()) {
      if (have > limit) {
        out.bytes.clear();
        out.too_large = true;
        return out;
      }
      // Growth stops at limit + 1 bytes. A 10-byte file starts with 11 bytes of room; if 11
      // arrive, the next size is 11 * 2 + 4096 = 4118, or limit + 1 when that is smaller.
      out.bytes.resize(std::min(limit + 1, have * 2 + 4096));
    }
    const ssize_t n = ::read(fd.get(), out.bytes.data() + have, out.bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > limit) {
    out.bytes.clear();
    out.too_large = true;
    return out;
  }
  out.bytes.resize(have);
  return out;
}

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Some file systems report no type with the entry, so DT_UNKNOWN needs a stat. A failed stat
// counts as no directory, and the later unlinkat settles it.
bool is_directory_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return ::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Works depth first, since a folder must be empty before AT_REMOVEDIR succeeds. The first failure
// stops the walk, and what was deleted by then stays deleted. Each level of nesting holds a
// descriptor open while its children are removed.
std::expected<void, int> remove_tree_at(int dir_fd, const std::string& name) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Swapped for a link or a file since it was looked at: remove that entry itself.
    if (errno == ELOOP || errno == ENOTDIR) {
      if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    }
    return std::unexpected(errno);
  }
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    // Saved first because close may change errno; after a failed fdopendir the descriptor still
    // belongs to this code.
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  // Names are taken first so that deleting does not disturb the directory stream.
  std::vector<std::pair<std::string, bool>> children;
  for (;;) {
    // readdir returns null both at the end and on failure; clearing errno first tells the two
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(errno);
      break;
    }
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    children.emplace_back(std::string(child), is_directory_entry(::dirfd(dir.get()), *entry));
  }
  const int here = ::dirfd(dir.get());
  for (const auto& [child, is_dir] : children) {
    if (is_dir) {
      if (auto removed = remove_tree_at(here, child); !removed) return removed;
    } else if (::unlinkat(here, child.c_str(), 0) != 0 && errno != ENOENT) {
      return std::unexpected(errno);
    }
  }
  dir.reset();
  if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return std::unexpected(errno);
  }
  return {};
}

}  // namespace oxle::notes
