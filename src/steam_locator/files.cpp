#include "steam_locator/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/nofollow.h"

namespace oxle::steam {

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Non-blocking open, so that a pipe put in a file's place cannot hold the open.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The size is a hint (the file may change while it is read); reading stops at the cap. The
  // buffer is not zero-filled first: the catalog can be hundreds of megabytes.
  const auto hint = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
  std::string out;
  std::size_t done = 0;
  bool ended = false, failed = false;
  auto fill = [&](std::size_t size) {
    out.resize_and_overwrite(size, [&](char* buffer, std::size_t n) {
      while (done < n) {
        const ssize_t got = ::read(fd.get(), buffer + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          failed = true;
          break;
        }
        if (got == 0) {
          ended = true;
          break;
        }
        done += static_cast<std::size_t>(got);
      }
      return done;
    });
  };
  // One byte past the expected size, so a file that did not grow ends in one read.
  fill(std::min(max_bytes, hint + 1));
  while (!ended && !failed && done < max_bytes)
    fill(std::min(max_bytes, std::max<std::size_t>(done * 2, 4096)));
  if (failed) return std::nullopt;
  return out;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

std::string join(std::string_view base, std::string_view name) {
  std::string out(base);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool is_within(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (!path.starts_with(folder)) return false;
  if (path.size() == folder.size()) return true;
  return folder == "/" || path[folder.size()] == '/';
}

}  // namespace oxle::steam
