/*
 * Decides whether a stream address may go to an external player, and in which spelling.
 * check_player_stream_url parses the configured server and the stream with libcurl, then requires
 * the same origin, no credentials or fragment, and a path made of the server's own path, a fixed
 * folder, an item id and a fixed file name. The first test that fails returns its message, so
 * later steps can rely on the earlier ones. The result is put together from the parsed parts and
 * is not the text that came in.
 */
#include "media/stream_url.h"

#include <curl/curl.h>

#include <optional>

#include "storage/atomic_save.h"
#include "storage/text.h"

namespace oxle::media {
namespace {

constexpr std::string_view kNoServer = "No Media server is configured.";
constexpr std::string_view kBadServer = "Invalid Media server address.";
constexpr std::string_view kBadStream = "Invalid Media stream.";
constexpr std::string_view kNotServerStream =
    "Only streams from the configured Media server can open in the external player.";

// An absolute URL as libcurl's URL parser reads it; schemes it does not speak are kept too.
class Url {
 public:
  // curl_url() gives null when memory runs out. parse() checks for that, so the other methods may
  // be used only after it has succeeded.
  Url() : handle_(curl_url()) {}
  ~Url() { curl_url_cleanup(handle_); }
  // A copy would free the same handle twice.
  Url(const Url&) = delete;
  Url& operator=(const Url&) = delete;

  bool parse(const std::string& text) {
    return handle_ &&
           curl_url_set(handle_, CURLUPART_URL, text.c_str(),
                        CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK;
  }

  // A part that is absent and a lookup that fails both give nullopt. libcurl allocates the text,
  // so it is copied and then released with curl_free.
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(handle_, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  }

  bool set_host(const std::string& host) {
    return curl_url_set(handle_, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK;
  }

 private:
  CURLU* handle_;
};

// Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
// spaces.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Leading and trailing control characters and spaces are not part of an address.
std::string trimmed(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool has_network_origin(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" ||
         scheme == "wss";
}

}  // namespace

// This alphabet leaves out "/", "." and "%", so an id cannot add a path segment or an escape to
// the address.
bool is_media_item_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::expected<std::string, std::string> check_player_stream_url(std::string_view server,
                                                                std::string_view stream,
                                                                bool video) {
  if (storage::is_blank(server)) return std::unexpected(std::string(kNoServer));
  std::string server_text = trimmed(server);
  if (server_text.find("://") == std::string::npos) server_text = "http://" + server_text;
  Url base;
  if (!base.parse(server_text)) return std::unexpected(std::string(kBadServer));
  Url url;
  const std::string stream_text = trimmed(stream);
  if (!url.parse(stream_text)) return std::unexpected(std::string(kBadStream));

  const auto refuse = [] { return std::unexpected(std::string(kNotServerStream)); };
  const auto scheme = url.part(CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return refuse();

  // The same origin: scheme, host (case aside) and port, a missing port being the default.
  const auto base_scheme = base.part(CURLUPART_SCHEME);
  // The stream is http or https by now, so the server must have that very scheme; an https stream
  // does not match an http server.
  if (!base_scheme || !has_network_origin(*base_scheme) || *base_scheme != *scheme) return refuse();
  const auto host = url.part(CURLUPART_HOST);
  const auto base_host = base.part(CURLUPART_HOST);
  // Two empty hosts would compare equal, so an empty one is refused first.
  if (!host || !base_host || host->empty() ||
      storage::ascii_lower(*host) != storage::ascii_lower(*base_host))
    return refuse();
  if (url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT) != base.part(CURLUPART_PORT, CURLU_DEFAULT_PORT))
    return refuse();

  // No credentials and no fragment; a "#" can only start one.
  if (!url.part(CURLUPART_USER).value_or("").empty() ||
      !url.part(CURLUPART_PASSWORD).value_or("").empty() ||
      stream_text.find('#') != std::string::npos)
    return refuse();

  // A server path of "/base/" gives "/base/Videos/" for video, and a bare "/" gives "/Videos/".
  std::string prefix = base.part(CURLUPART_PATH).value_or("");
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix += video ? "/Videos/" : "/Audio/";
  const std::string_view file = video ? "/stream.mp4" : "/stream.mp3";
  const std::string path = url.part(CURLUPART_PATH).value_or("");
  // The length test keeps prefix and file name from sharing a slash: "/Videos/stream.mp4" has 18
  // characters, starts and ends correctly, but is not longer than 8 + 11. It also guarantees at
  // least one character for the id and keeps the subtraction below from wrapping.
  if (path.size() <= prefix.size() + file.size() || !path.starts_with(prefix) ||
      !path.ends_with(file))
    return refuse();
  const std::string_view id =
      std::string_view(path).substr(prefix.size(), path.size() - prefix.size() - file.size());
  if (!is_media_item_id(id)) return refuse();

  // Hosts were compared without regard to case, so the result gets one spelling; the next step
  // also drops a port that is the scheme's default.
  if (!url.set_host(storage::ascii_lower(*host))) return refuse();
  auto normalised = url.part(CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!normalised) return refuse();
  return *normalised;
}

}  // namespace oxle::media
