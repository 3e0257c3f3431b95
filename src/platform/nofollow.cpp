/*
 * Opens paths beneath a directory descriptor while refusing symbolic links, leaving the checks to
 * openat2 or, failing that, walking one component at a time. An absolute path is treated as
 * relative to a descriptor of the root folder, so it takes the same route. Whether openat2 is
 * usable is remembered for the whole process in one atomic flag. UniqueFd closes the folders held
 * on the way, while the result is a plain number that the caller has to close.
 */
#include "platform/nofollow.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace oxle::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Empty and "." components are dropped, so "a//./b" gives a and b.
bool split(const std::string& relative, std::vector<std::string>& parts) {
  std::string_view rest(relative);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "..") {
      errno = EXDEV;
      return false;
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

int walk(int dir_fd, const std::string& relative, int flags, mode_t mode) {
  if (!relative.empty() && relative.front() == '/') {
    errno = EXDEV;
    return -1;
  }
  std::vector<std::string> parts;
  if (!split(relative, parts)) return -1;
  if (parts.empty()) return ::openat(dir_fd, ".", flags | O_CLOEXEC, mode);
  int current = dir_fd;
  UniqueFd held;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(current, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    // The assignment closes the previous folder, no longer needed once next is open. dir_fd is
    // never put in held, so the caller's descriptor stays open.
    held = UniqueFd(next);
    current = next;
  }
  return ::openat(current, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace

int open_beneath(int dir_fd, const std::string& relative, int flags, mode_t mode) {
  static std::atomic<bool> have_openat2{true};
  if (have_openat2) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* path = relative.empty() ? "." : relative.c_str();
    long fd = ::syscall(SYS_openat2, dir_fd, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Other errors, such as ENOENT, are the answer for this path and are returned without trying
    // the walk.
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
    have_openat2 = false;  // older kernel or a filter that forbids the call
  }
  return walk(dir_fd, relative, flags, mode);
}

std::optional<std::string> canonical_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

int open_nofollow(const std::string& absolute, int flags, mode_t mode) {
  if (absolute.empty() || absolute.front() != '/') {
    errno = EINVAL;
    return -1;
  }
  UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return -1;
  // "/" becomes an empty path here, which open_beneath opens as ".".
  return open_beneath(root.get(), absolute.substr(1), flags, mode);
}

}  // namespace oxle::platform
