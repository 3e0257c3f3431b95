/*
 * Serves local files to the page from a set of exactly approved paths. allow_file adds a path to
 * the set, asset_url turns a path into an address for the page, and asset_path_from_url_path
 * undoes the escaping when a request comes in. serve_asset then gets a descriptor from
 * open_approved_file, which checks the path anew for each request, and reads or streams from that
 * descriptor alone, so a rename after the open cannot change which file is sent. The approved set,
 * guarded by its mutex, is the one piece of shared state.
 */
#include "host/asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "host/mime_types.h"
#include "platform/nofollow.h"
#include "platform/system_error.h"

namespace oxle::host {
namespace {


// Loops because pread may return fewer bytes than asked. A return of 0 before `length` bytes means
// the file has shrunk since its size was taken, and counts as failure; `out` then keeps its full
// length with a zero-filled tail, so callers clear it.
bool read_at(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(length);
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Gives -1 for a character that is no hex digit; the caller must test for it before combining two
// digits.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Against a size of 2000, "bytes=-500" gives 1500-1999, "bytes=1900-" gives 1900-1999 and
// "bytes=0-9999" is cut to 0-1999. "bytes=2000-" sets `unsatisfiable`, while "bytes=9-3" is
// malformed and leaves it false, so callers must look at the flag to tell the two empty results
// apart.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size,
                                          bool& unsatisfiable) {
  unsatisfiable = false;
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  header.remove_prefix(kPrefix.size());
  if (header.find(',') != std::string_view::npos) return std::nullopt;  // several: whole file
  const auto dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s, std::uint64_t& out) {
    // Nineteen digits always fit in 64 bits, so the multiplication below cannot overflow; a longer
    // number makes the header malformed.
    if (s.empty() || s.size() > 19) return false;
    out = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
  };
  std::string_view a = header.substr(0, dash), b = header.substr(dash + 1);
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {  // suffix range: the last N bytes
    std::uint64_t n = 0;
    if (!number(b, n)) return std::nullopt;
    // This also keeps `size - 1` below from wrapping round on an empty file.
    if (n == 0 || size == 0) {
      unsatisfiable = true;
      return std::nullopt;
    }
    first = n >= size ? 0 : size - n;
    last = size - 1;
  } else {
    if (!number(a, first)) return std::nullopt;
    if (b.empty()) {
      // For an empty file the 0 is a placeholder: the check of `first` against `size` below then
      // reports the range as unsatisfiable.
      last = size == 0 ? 0 : size - 1;
    } else if (!number(b, last) || last < first) {
      return std::nullopt;
    }
    if (first >= size) {
      unsatisfiable = true;
      return std::nullopt;
    }
    if (last >= size) last = size - 1;
  }
  return ByteRange{first, last};
}

// Each early return before the open leaves the status at its default of 403 and the descriptor
// empty, which is what serve_asset tests.
ServedFile open_approved_file(const AssetScope& scope, const std::string& path) {
  ServedFile out;
  if (!scope.is_allowed(path)) return out;
  // The approved path must still be canonical now, and every component is opened without
  // following links, so a link swapped in since the approval is refused.
  auto now = platform::canonical_path(path);
  if (!now || *now != path) return out;
  platform::UniqueFd fd(platform::open_nofollow(path, O_RDONLY | O_NONBLOCK));
  if (!fd) {
    out.status = errno == ENOENT ? 404 : 403;
    return out;
  }
  struct stat st {};
  // The type and size come from the open descriptor, not the path, so they describe the very file
  // that will be read. Directories, pipes and devices stay at 403.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
  out.status = 200;
  out.fd = std::move(fd);
  out.size = static_cast<std::uint64_t>(st.st_size);
  return out;
}

// Normalising is purely textual: "/a/./b/../c.png" becomes "/a/c.png" without touching the disk.
// The returned string is the key in the set, so requests must use it rather than the path passed
// in.
std::expected<std::string, std::string> AssetScope::allow_file(const std::string& path) {
  // Approval follows no link: a file swapped for a link after the caller's own checks is
  // refused here rather than approving whatever the link points to.
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  // O_PATH needs no read permission on the file itself, so an approved file may still fail to open
  // when it is served.
  platform::UniqueFd fd(platform::open_nofollow(normal, O_PATH));
  if (!fd) return std::unexpected(platform::last_system_error_text());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(platform::last_system_error_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{} is not a file.", normal));
  // Locked only after the file checks, so slow disk access does not hold up is_allowed. Approving
  // the same path again changes nothing.
  std::lock_guard lock(mutex_);
  allowed_.insert(normal);
  return normal;
}

bool AssetScope::is_allowed(const std::string& canonical_path) const {
  std::lock_guard lock(mutex_);
  return allowed_.count(canonical_path) != 0;
}

// Answers 416 for a range past the end, 206 for a usable range, and 200 with the whole file when
// there is no range or the header is to be ignored. A failed read becomes 404 with an empty body.
AssetResponse serve_asset(const AssetScope& scope, const std::string& path,
                          std::optional<std::string_view> range) {
  AssetResponse response;
  ServedFile file = open_approved_file(scope, path);
  if (!file.fd) {
    response.status = file.status;
    return response;
  }
  platform::UniqueFd fd = std::move(file.fd);
  const auto size = file.size;
  response.mime = std::string(mime_type_for_path(path));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  bool unsatisfiable = false;
  // An ignored header leaves both `r` empty and `unsatisfiable` false, and so falls through to the
  // whole-file answer. With the cap below, "bytes=0-" on a 10 MiB file yields 0-4194303.
  std::optional<ByteRange> r = range ? parse_byte_range(*range, size, unsatisfiable) : std::nullopt;
  // Images need no more at once; media go through the loopback server, which has no cap.
  if (r && r->last - r->first + 1 > kMaxRangeBytes) r->last = r->first + kMaxRangeBytes - 1;
  if (unsatisfiable) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return response;
  }
  if (r) {
    if (!read_at(fd.get(), r->first, r->last - r->first + 1, response.body)) {
      response.status = 404;
      response.body.clear();
      return response;
    }
    response.status = 206;
    response.headers.emplace_back("Content-Range",
                                  fmt::format("bytes {}-{}/{}", r->first, r->last, size));
    return response;
  }
  response.status = 200;
  // Ownership of the descriptor moves into the response, which keeps the file open after this
  // function returns. `body` stays empty in this case.
  if (size > kMaxInMemoryBytes) {
    response.stream = std::move(fd);
    response.stream_size = size;
    return response;
  }
  if (!read_at(fd.get(), 0, size, response.body)) {
    response.status = 404;
    response.body.clear();
  }
  return response;
}

// The path's own leading slash separates it from the host, so the path must be absolute.
std::string asset_url(std::string_view absolute_path) {
  return "asset://localhost" + encode_url_path(absolute_path);
}

std::string encode_url_path(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned char so that a byte of 0x80 or more gives a valid index into kHex. A space
  // (0x20) becomes "%20", and each byte of a UTF-8 character is escaped separately.
  for (unsigned char c : absolute_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> asset_path_from_url_path(std::string_view url_path) {
  std::string out;
  for (std::size_t i = 0; i < url_path.size(); ++i) {
    if (url_path[i] == '%') {
      // Both digits must lie inside the string: "%4" has size 2, so at i = 0 the test 2 >= 2
      // rejects it.
      if (i + 2 >= url_path.size()) return std::nullopt;
      int h = hex(url_path[i + 1]), l = hex(url_path[i + 2]);
      if (h < 0 || l < 0) return std::nullopt;
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      out += url_path[i];
    }
  }
  // Checked after decoding, so an escaped slash or NUL is seen too. A NUL inside the path would
  // cut it short at the first C call that takes it.
  if (out.empty() || out.front() != '/' || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace oxle::host
