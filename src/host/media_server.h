// The loopback media server: the web engine plays no audio or video from a custom scheme, so
// approved media files reach the page's media elements over HTTP on 127.0.0.1.
//
// The server serves exactly the files of the asset scope, with the same checks as the asset
// protocol. Every address carries a random token of this run, the Host header must name the
// server itself (so pages elsewhere cannot reach it through a name of their own), only GET and
// HEAD are answered, and a bounded number of connections is served at once.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/asset_scope.h"
#include "platform/nofollow.h"

namespace oxle::host {

struct MediaRequest {
  std::string method, target, version;
  std::optional<std::string> host, range;
};

// Parses a request head (the request line and header lines, without the blank line that ends
// it); nothing when it is not a well-formed HTTP/1.x request.
std::optional<MediaRequest> parse_media_request(std::string_view head);

struct MediaReply {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length among them
  platform::UniqueFd file;  // the body, `length` bytes from `offset`; none for HEAD and errors
  std::uint64_t offset = 0, length = 0;
};

struct MediaServerIdentity {
  std::string token;          // the secret path segment of every address
  std::string host;           // "127.0.0.1:PORT", the only Host accepted
  std::string allow_origin;   // the page's origin, for reads of the bytes by script
};

// The answer to `request`: a whole file as 200, one range as 206 (an open range running to the
// end of the file), a range past the end as 416, and refusals.
MediaReply plan_media_reply(const AssetScope& scope, const MediaServerIdentity& identity,
                            const MediaRequest& request);

// The status line and headers of `reply`, ending with the blank line.
std::string media_reply_head(const MediaReply& reply);

// The address of the local file `absolute_path` under the server's base address.
std::string media_url(std::string_view base_url, std::string_view absolute_path);

class MediaServer {
 public:
  // Connections served at once; more are answered 503 and closed.
  static constexpr int kMaxConnections = 32;

  // Listens on 127.0.0.1 on a port the system chooses. `scope` must outlive the server.
  static std::expected<std::unique_ptr<MediaServer>, std::string> start(
      const AssetScope& scope, std::string allow_origin);
  // Stops listening, ends the open connections and waits for them.
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:PORT/TOKEN": a file's address is this followed by its encoded path.
  const std::string& base_url() const { return base_url_; }
  std::uint16_t port() const { return port_; }

  struct State;

 private:
  MediaServer() = default;
  std::shared_ptr<State> state_;
  std::string base_url_;
  std::uint16_t port_ = 0;
};

}  // namespace oxle::host
