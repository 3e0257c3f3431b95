// The asset protocol's scope: the single files the page may load, each approved by a command.
//
// Nothing is approved by folder. A file is approved by its canonical path; when it is served the
// requested path must be exactly an approved one, must still be canonical (no link swapped in),
// and is opened without following links.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commands/asset_approval.h"
#include "platform/nofollow.h"

namespace oxle::host {

class AssetScope final : public AssetApprover {
 public:
  std::expected<std::string, std::string> allow_file(const std::string& path) override;
  bool is_allowed(const std::string& canonical_path) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> allowed_;
};

struct AssetResponse {
  int status = 404;  // 200, 206, 403, 404, 416
  std::string mime;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the bytes to send (the whole file for 200, the range for 206)
  // A whole file too large to hold in memory is streamed from this descriptor instead.
  platform::UniqueFd stream;
  std::uint64_t stream_size = 0;
};

// Whole files up to this size are read into memory; larger ones are streamed.
inline constexpr std::uint64_t kMaxInMemoryBytes = 1u << 20;

// The most bytes one range answer carries; an open-ended range gets at most this much, which
// media players handle by asking for the next range.
inline constexpr std::uint64_t kMaxRangeBytes = 4u << 20;

// One byte range of a file, both ends inclusive.
struct ByteRange {
  std::uint64_t first = 0, last = 0;
};

// Parses a Range header holding one "bytes=" range against a file of `size` bytes: the range
// (an open end runs to the end of the file), nothing for a header to ignore (malformed, or
// several ranges: the whole file is sent), and `unsatisfiable` set for a range past the end.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size,
                                          bool& unsatisfiable);

// An approved file opened for serving: the path must be approved, still canonical, and is opened
// without following links (non-blocking, so a pipe swapped in cannot stall the server).
struct ServedFile {
  int status = 403;  // 200 when `fd` is open, else 403 or 404
  platform::UniqueFd fd;
  std::uint64_t size = 0;
};
ServedFile open_approved_file(const AssetScope& scope, const std::string& path);

// Serves the file named by `path` (the decoded path of the request) under `scope`. `range` is
// the request's Range header, if any.
AssetResponse serve_asset(const AssetScope& scope, const std::string& path,
                          std::optional<std::string_view> range);

// A path with every byte but letters, digits, "/", "-", "_", "." and "~" percent-encoded.
std::string encode_url_path(std::string_view absolute_path);

// The page's address for a local file, and the inverse (the decoded absolute path).
std::string asset_url(std::string_view absolute_path);
std::optional<std::string> asset_path_from_url_path(std::string_view url_path);

}  // namespace oxle::host
