// Opening files without following symbolic links anywhere on the way, so that a link swapped in
// after a check cannot redirect the open.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace oxle::platform {

// Opens `relative` beneath the directory `dir_fd`: no component may be a symbolic link or "..",
// and the result never lies outside `dir_fd`. Uses openat2 where the kernel has it and a walk of
// O_NOFOLLOW opens otherwise. Returns a descriptor (close-on-exec) or -1 with errno set (ELOOP
// when a link was met, EXDEV when the path would leave the folder).
int open_beneath(int dir_fd, const std::string& relative, int flags, mode_t mode = 0);

// Opens an absolute path with no symbolic link on the way. -1 with errno on failure.
int open_nofollow(const std::string& absolute, int flags, mode_t mode = 0);

// The canonical form of `path` (every link resolved, no "." or ".."), or nothing with errno set.
std::optional<std::string> canonical_path(const std::string& path);

// RAII owner of a descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_ = -1;
};

}  // namespace oxle::platform
