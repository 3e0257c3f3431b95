/*
 * Serves approved local files over HTTP on a loopback port, at addresses that carry a random
 * token. `start` binds the port and launches one accept thread, which hands each accepted
 * connection to a detached thread of its own. That thread reads one request head, parses it, plans
 * the reply without touching the socket, sends head and file bytes, and closes. The threads share
 * one `State`, whose mutex guards the connection set and the stopping flag; the destructor stops
 * the accept thread first and then waits for the set to empty.
 */
#include "host/media_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "host/mime_types.h"
#include "platform/system_error.h"
#include "storage/text.h"

namespace oxle::host {
namespace {

constexpr std::size_t kMaxHeadBytes = 16 * 1024;
// Bounds the file data a connection holds in memory at once, whatever the size of the file.
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr int kHeadTimeoutSeconds = 15;
constexpr int kTokenBytes = 32;

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_token_char(c)) return false;
  return true;
}

// The result is a view into the caller's text, so it lives no longer than that text.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Constant time, so the token cannot be found a byte at a time.
bool same_secret(std::string_view a, std::string_view b) {
  // This early return depends on the length alone, which is the same for every token.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

MediaReply refusal(int status) {
  MediaReply reply;
  reply.status = status;
  reply.headers = {{"Content-Length", "0"}};
  return reply;
}

std::string canned(int status) { return media_reply_head(refusal(status)); }

// Loops because `send` may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return; otherwise SIGPIPE could end the process.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sends `length` bytes from `offset` in chunks: with full reads, 600000 bytes go out as 262144,
// 262144 and 75712. Both counters advance by what was really read, so a short read just leads to
// another turn.
bool send_file(int socket, int file, std::uint64_t offset, std::uint64_t length) {
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunkBytes)), '\0');
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunkBytes));
    const ssize_t n = ::pread(file, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank: the client sees the connection end early
    if (!send_all(socket, buffer.data(), static_cast<std::size_t>(n))) return false;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

void set_timeout(int fd, int option, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Reads up to the blank line; the head without it, or nothing (closed, timed out, too long).
std::optional<std::string> read_head(int fd, bool& too_long) {
  std::string data;
  char buffer[4096];
  too_long = false;
  for (;;) {
    // Searches everything received so far, so a blank line split between two reads is still found.
    const auto end = data.find("\r\n\r\n");
    if (end != std::string::npos) return data.substr(0, end);
    // Tested before each read, so the buffer can pass the limit by one read, 16384 + 4096 bytes at
    // most.
    if (data.size() > kMaxHeadBytes) {
      too_long = true;
      return std::nullopt;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

// Takes the head without its closing blank line. One malformed line rejects the whole request, and
// the caller answers that with 400.
std::optional<MediaRequest> parse_media_request(std::string_view head) {
  MediaRequest request;
  std::size_t pos = 0;
  bool first = true;
  // With `<=` an empty head still runs the loop once and fails as a request line, instead of
  // returning an empty request. After the last line `pos` is two past the end, which stops the
  // loop.
  while (pos <= head.size()) {
    auto end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (first) {
      first = false;
      const auto sp1 = line.find(' ');
      const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      // Exactly two spaces are required: in "GET /a HTTP/1.1" they stand at 3 and 6, giving "GET",
      // "/a" and "HTTP/1.1". A third space is refused.
      if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return std::nullopt;
      request.method = line.substr(0, sp1);
      request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      request.version = line.substr(sp2 + 1);
      if (!is_token(request.method) || request.target.empty() ||
          (request.version != "HTTP/1.1" && request.version != "HTTP/1.0"))
        return std::nullopt;
      // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and be
      // taken for control characters.
      for (char c : request.target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
      continue;
    }
    const auto colon = line.find(':');
    // The token check also refuses a space before the colon and continuation lines that start with
    // a space.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::nullopt;
    const std::string name = storage::ascii_lower(line.substr(0, colon));
    const std::string_view value = trim_ows(line.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
    std::optional<std::string>* slot = name == "host"    ? &request.host
                                       : name == "range" ? &request.range
                                                         : nullptr;
    // Other headers must be well formed too, but their values are not used.
    if (!slot) continue;
    if (*slot) return std::nullopt;  // a second Host or Range is ambiguous
    *slot = std::string(value);
  }
  return request;
}

// Settles status, headers and byte span without using the socket. Method, host, token and path are
// checked in that order before a file is opened, and `reply.file` is set only when there is a body
// to send.
MediaReply plan_media_reply(const AssetScope& scope, const MediaServerIdentity& identity,
                            const MediaRequest& request) {
  const bool head_only = request.method == "HEAD";
  if (!head_only && request.method != "GET") {
    MediaReply reply = refusal(405);
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  // The match is exact, port included, so a request sent under another host name is refused even
  // if that name resolves to loopback. A request without Host is refused too.
  if (!request.host || *request.host != identity.host) return refusal(403);

  std::string_view target = request.target;
  if (const auto cut = target.find_first_of("?#"); cut != std::string_view::npos)
    target = target.substr(0, cut);
  if (!target.starts_with('/')) return refusal(404);
  // For "/TOKEN/home/a.mp4" the token lies between the first two slashes, and the path starts at
  // the second one: "/home/a.mp4". A wrong token gets the same 404 as a path that cannot be
  // decoded.
  const auto slash = target.find('/', 1);
  if (slash == std::string_view::npos || !same_secret(target.substr(1, slash - 1), identity.token))
    return refusal(404);
  const auto path = asset_path_from_url_path(target.substr(slash));
  if (!path) return refusal(404);

  ServedFile file = open_approved_file(scope, *path);
  if (!file.fd) return refusal(file.status);

  MediaReply reply;
  reply.headers = {{"Content-Type", std::string(mime_type_for_path(*path))},
                   {"Accept-Ranges", "bytes"},
                   {"Cache-Control", "no-store"}};
  if (!identity.allow_origin.empty())
    reply.headers.emplace_back("Access-Control-Allow-Origin", identity.allow_origin);
  bool unsatisfiable = false;
  // Without a Range header, or when parsing yields neither a range nor `unsatisfiable`, the whole
  // file is sent with status 200.
  std::optional<ByteRange> range =
      request.range ? parse_byte_range(*request.range, file.size, unsatisfiable) : std::nullopt;
  if (unsatisfiable) {
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", fmt::format("bytes */{}", file.size));
    reply.headers.emplace_back("Content-Length", "0");
    return reply;
  }
  if (range) {
    reply.status = 206;
    reply.offset = range->first;
    // Both ends are inclusive, so bytes 0-499 make a length of 500.
    reply.length = range->last - range->first + 1;
    reply.headers.emplace_back("Content-Range",
                               fmt::format("bytes {}-{}/{}", range->first, range->last, file.size));
  } else {
    reply.status = 200;
    reply.length = file.size;
  }
  reply.headers.emplace_back("Content-Length", std::to_string(reply.length));
  // A HEAD reply keeps the Content-Length a GET would have, but gets no file and therefore no
  // body.
  if (!head_only && reply.length > 0) reply.file = std::move(file.fd);
  return reply;
}

std::string media_reply_head(const MediaReply& reply) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reason(reply.status));
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  // One request per connection: a seek is a new request anyway, and nothing idles in a slot.
  out += "Connection: close\r\n\r\n";
  return out;
}

// The base ends with the token and no slash, so the path has to bring its own leading slash.
std::string media_url(std::string_view base_url, std::string_view absolute_path) {
  return std::string(base_url) + encode_url_path(absolute_path);
}

struct MediaServer::State {
  State(const AssetScope& s) : scope(s) {}
  ~State() {
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }
  // Held by reference: the scope must outlive the server and its connection threads.
  const AssetScope& scope;
  MediaServerIdentity identity;
  platform::UniqueFd listener;
  // A pipe that ends the accept loop: the loop polls the first end, the destructor writes to the
  // second.
  int wake[2] = {-1, -1};
  std::thread acceptor;
  std::mutex mutex;
  std::condition_variable idle;
  // Open client sockets, one per occupied slot. The accept thread inserts them and the
  // connection's own thread erases them.
  std::set<int> connections;
  bool stopping = false;
};

namespace {

// Owns `fd` from here on and closes it. The shared pointer keeps `State` alive until the thread
// has finished, even after the server object is gone.
void serve_connection(const std::shared_ptr<MediaServer::State>& state, int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  set_timeout(fd, SO_RCVTIMEO, kHeadTimeoutSeconds);
  bool too_long = false;
  // A client that closes or times out before its head is complete gets no answer.
  if (auto head = read_head(fd, too_long)) {
    std::optional<MediaRequest> request = parse_media_request(*head);
    MediaReply reply =
        request ? plan_media_reply(state->scope, state->identity, *request) : refusal(400);
    const std::string text = media_reply_head(reply);
    if (send_all(fd, text.data(), text.size()) && reply.file)
      send_file(fd, reply.file.get(), reply.offset, reply.length);
  } else if (too_long) {
    const std::string text = canned(431);
    send_all(fd, text.data(), text.size());
  }
  // Close gently: anything the client still sends is read, so the answer is not cut off by a
  // reset.
  ::shutdown(fd, SHUT_WR);
  set_timeout(fd, SO_RCVTIMEO, 2);
  char sink[4096];
  // Draining stops at the end of the stream, after 2 seconds without data, or at 1 MiB, so a
  // client that keeps sending cannot hold the slot for good.
  for (std::size_t drained = 0; drained < (1u << 20);) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  // Erasing and closing happen under one lock. The destructor shuts down the listed descriptors
  // under the same lock, so it cannot hit a number that was closed and reused.
  std::lock_guard lock(state->mutex);
  state->connections.erase(fd);
  ::close(fd);
  state->idle.notify_all();
}

void accept_loop(const std::shared_ptr<MediaServer::State>& state) {
  for (;;) {
    pollfd fds[2] = {{state->listener.get(), POLLIN, 0}, {state->wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int fd = ::accept4(state->listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors for a moment: let the open connections finish first.
      if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    std::unique_lock lock(state->mutex);
    // The flag is tested and the socket inserted under one lock, so the destructor either finds
    // the connection in the set or this thread sees `stopping`.
    if (state->stopping) {
      ::close(fd);
      return;
    }
    if (state->connections.size() >= static_cast<std::size_t>(MediaServer::kMaxConnections)) {
      lock.unlock();
      // Sent from the accept thread itself, without blocking, so a client that does not read
      // cannot hold up new connections.
      const std::string text = canned(503);
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      continue;
    }
    state->connections.insert(fd);
    lock.unlock();
    try {
      std::thread(serve_connection, state, fd).detach();
    } catch (const std::system_error&) {
      std::lock_guard relock(state->mutex);
      // No thread will serve this socket, so it must leave the set here, or the destructor would
      // wait for it forever.
      state->connections.erase(fd);
      ::close(fd);
    }
  }
}

}  // namespace

std::expected<std::unique_ptr<MediaServer>, std::string> MediaServer::start(
    const AssetScope& scope, std::string allow_origin) {
  auto state = std::make_shared<State>(scope);
  unsigned char secret[kTokenBytes];
  if (::getrandom(secret, sizeof secret, 0) != static_cast<ssize_t>(sizeof secret))
    return std::unexpected(platform::last_system_error_text());
  // Two hex digits per byte, leading zero kept, so 32 bytes always give 64 characters that need no
  // escaping in an address.
  for (unsigned char b : secret) state->identity.token += fmt::format("{:02x}", b);

  state->listener = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listener) return std::unexpected(platform::last_system_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; `getsockname` below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(state->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state->listener.get(), 64) != 0 ||
      ::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::unexpected(platform::last_system_error_text());
  if (::pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::unexpected(platform::last_system_error_text());

  std::unique_ptr<MediaServer> server(new MediaServer);
  server->port_ = ntohs(address.sin_port);
  state->identity.host = fmt::format("127.0.0.1:{}", server->port_);
  state->identity.allow_origin = std::move(allow_origin);
  server->base_url_ = fmt::format("http://{}/{}", state->identity.host, state->identity.token);
  // Started only once the identity is complete, because the threads read it without a lock.
  state->acceptor = std::thread(accept_loop, state);
  server->state_ = std::move(state);
  return server;
}

MediaServer::~MediaServer() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Shutting down wakes a thread blocked in `recv` or `send` but leaves the descriptor open,
    // since its own thread still closes it.
    for (int fd : state_->connections) ::shutdown(fd, SHUT_RDWR);
  }
  const char wake = 1;
  (void)!::write(state_->wake[1], &wake, 1);
  // After the join nothing can be added to the set, so the wait below only has to see it shrink to
  // empty.
  if (state_->acceptor.joinable()) state_->acceptor.join();
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [&] { return state_->connections.empty(); });
}

}  // namespace oxle::host
