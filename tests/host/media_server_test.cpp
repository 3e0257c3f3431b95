/*
 * Runs the loopback media server for real and talks to it over plain sockets, so the exact bytes
 * of requests and answers are under test. The fixture writes and approves one large track, starts
 * the server on that scope and builds request targets from its base address. Each exchange opens a
 * connection, sends one request and reads until the server closes. The tests cover whole files and
 * ranges, refused requests, the connection limit and stopping while clients are still connected.
 */
#include "host/media_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "support/temp_home.h"

namespace oxle::host {
namespace {

namespace fs = std::filesystem;

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // A failed connection becomes -1, which exchange turns into an empty answer with status 0, so
  // the status check of the calling test fails.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Collects bytes until the peer closes or an error occurs. There is no timeout and Content-Length
// is not consulted, so a server that kept the connection open after its answer would block the
// test here.
std::string read_all(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

Answer parse_answer(const std::string& data) {
  Answer answer;
  const auto end = data.find("\r\n\r\n");
  // In "HTTP/1.1 206" the code takes offsets 9 to 11, so 12 bytes are the least that can hold a
  // status. Anything shorter, or without the blank line ending the headers, leaves status 0.
  if (end == std::string::npos || data.size() < 12) return answer;
  answer.status = std::stoi(data.substr(9, 3));
  std::size_t pos = data.find("\r\n") + 2;
  while (pos < end) {
    const auto eol = data.find("\r\n", pos);
    const std::string line = data.substr(pos, eol - pos);
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Skips the colon and the one space after it. A repeated header keeps only its last value.
    answer.headers[name] = line.substr(colon + 2);
    pos = eol + 2;
  }
  answer.body = data.substr(end + 4);
  return answer;
}

Answer exchange(std::uint16_t port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  Answer answer = parse_answer(read_all(fd));
  ::close(fd);
  return answer;
}

class MediaServerTest : public ::testing::Test {
 protected:
  test::TempHome home;
  AssetScope scope;
  fs::path dir = fs::canonical(home.root());
  // The space and the "#" make each request for this track depend on the escaping done by
  // media_url; a raw space would split the request line.
  fs::path track = dir / "Music" / "Late night #1.mp3";
  std::string bytes;
  // Declared after scope, so it is destroyed first and the server is gone before the scope it was
  // started with.
  std::unique_ptr<MediaServer> server;
  std::string host;

  void SetUp() override {
    // 9 MiB of a pattern that shows any misplaced byte.
    bytes.resize(9u << 20);
    // i * 7 alone repeats every 256 bytes, so a block moved by 4096 would look right. Adding i /
    // 4096 shifts the values by one per 4 KiB: offset 0 holds 0, offset 4096 holds 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    test::write_text(track, bytes);
    ASSERT_TRUE(scope.allow_file(track.string()));
    auto started = MediaServer::start(scope, "app://localhost");
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    host = "127.0.0.1:" + std::to_string(server->port());
  }

  std::string target(const fs::path& file) const {
    const std::string url = media_url(server->base_url(), file.string());
    return url.substr(url.find('/', 7));  // the path after "http://host:port"
  }

  // The extra text must be complete header lines, each ending in CR LF, because the blank line
  // that closes the request follows it directly.
  Answer get(const fs::path& file, const std::string& extra = "", const char* method = "GET") {
    return exchange(server->port(), std::string(method) + " " + target(file) +
                                        " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n");
  }
};

TEST_F(MediaServerTest, AddressCarriesAFreshTokenOfThisRun) {
  const std::string base = server->base_url();
  ASSERT_TRUE(base.starts_with("http://" + host + "/"));
  const std::string token = base.substr(("http://" + host + "/").size());
  EXPECT_EQ(token.size(), 64u);  // 256 bits in hexadecimal
  auto other = MediaServer::start(scope, "");
  ASSERT_TRUE(other);
  EXPECT_NE((*other)->base_url().substr((*other)->base_url().rfind('/')), "/" + token);
  EXPECT_EQ(media_url(base, "/a b/ü.mp3"), base + "/a%20b/%C3%BC.mp3");
}

TEST_F(MediaServerTest, ServesWholeFilesRangesToTheEndAndHeads) {
  Answer whole = get(track);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.headers["content-length"], std::to_string(bytes.size()));
  EXPECT_EQ(whole.headers["content-type"], "audio/mpeg");
  EXPECT_EQ(whole.headers["accept-ranges"], "bytes");
  EXPECT_EQ(whole.headers["access-control-allow-origin"], "app://localhost");
  // Compared inside EXPECT_TRUE so that a mismatch does not print two 9 MiB strings.
  EXPECT_TRUE(whole.body == bytes);

  struct Case {
    const char* range;
    std::uint64_t first, last;
  };
  const std::uint64_t size = bytes.size();
  // An open range runs to the end however far that is: the engine takes a 206's end as the end
  // of the file.
  for (const Case& c : {Case{"bytes=1048576-", 1048576, size - 1},
                        Case{"bytes=8388608-", 8388608, size - 1},
                        Case{"bytes=10-19", 10, 19},
                        Case{"bytes=-100", size - 100, size - 1},
                        Case{"bytes=5-999999999999", 5, size - 1}}) {
    Answer part = get(track, std::string("Range: ") + c.range + "\r\n");
    EXPECT_EQ(part.status, 206) << c.range;
    EXPECT_EQ(part.headers["content-range"],
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/" +
                  std::to_string(size))
        << c.range;
    // Both ends are inclusive, hence the + 1: bytes 10 to 19 are 10 bytes.
    EXPECT_EQ(part.headers["content-length"], std::to_string(c.last - c.first + 1)) << c.range;
    EXPECT_TRUE(part.body == bytes.substr(c.first, c.last - c.first + 1)) << c.range;
  }

  Answer past = get(track, "Range: bytes=" + std::to_string(size) + "-\r\n");
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.headers["content-range"], "bytes */" + std::to_string(size));
  // Several ranges, or one that cannot be read, get the whole file.
  EXPECT_EQ(get(track, "Range: bytes=0-1,5-6\r\n").status, 200);

  // HEAD must announce the same status and length as GET, here 100 bytes less than the file, but
  // send nothing after the headers.
  Answer head = get(track, "Range: bytes=100-\r\n", "HEAD");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.headers["content-length"], std::to_string(size - 100));
  EXPECT_TRUE(head.body.empty());
}

TEST_F(MediaServerTest, RefusesWrongTokensHostsMethodsAndFiles) {
  const fs::path other = dir / "Music" / "other.mp3";
  test::write_text(other, "not approved");
  const std::string good = target(track);
  const std::string token = server->base_url().substr(server->base_url().rfind('/') + 1);
  std::string wrong_token = good;
  // Index 0 is the slash, so this changes the first character of the token and keeps its length.
  wrong_token[1] = wrong_token[1] == 'a' ? 'b' : 'a';
  // Drops the slash and the token, leaving the escaped file path with its own leading slash.
  const std::string encoded = good.substr(1 + token.size());
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"wrong token", "GET " + wrong_token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 404},
      {"no token", "GET " + encoded + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 404},
      {"token alone", "GET /" + token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 404},
      {"another host name", "GET " + good + " HTTP/1.1\r\nHost: localhost:" +
                                std::to_string(server->port()) + "\r\n\r\n", 403},
      {"a rebound name", "GET " + good + " HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403},
      {"no host", "GET " + good + " HTTP/1.0\r\n\r\n", 403},
      {"two hosts", "GET " + good + " HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n",
       400},
      {"POST", "POST " + good + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n", 405},
      {"OPTIONS", "OPTIONS " + good + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 405},
      {"not HTTP/1", "GET " + good + " HTTP/2.0\r\nHost: " + host + "\r\n\r\n", 400},
      {"garbage", "hello\r\n\r\n", 400},
      {"unapproved file", "GET " + target(other) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 403},
      {"a folder", "GET " + target(dir / "Music") + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 403},
      {"bad escape", "GET /" + token + "/a%zz HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 404},
  };
  for (const Case& c : cases) {
    Answer a = exchange(server->port(), c.request);
    EXPECT_EQ(a.status, c.status) << c.what;
    // Every refusal in the table must come without a body, so nothing of a file can slip out with
    // an error status.
    EXPECT_TRUE(a.body.empty()) << c.what;
    if (c.status == 405) EXPECT_EQ(a.headers["allow"], "GET, HEAD");
  }

  // An approved file later replaced by a link is refused, as the asset protocol refuses it.
  fs::remove(track);
  fs::create_symlink(other, track);
  EXPECT_EQ(get(track).status, 403);
}

TEST_F(MediaServerTest, BoundsItsConnectionsAndStopsWithConnectionsOpen) {
  std::vector<int> idle;
  // These connections send nothing, yet each must occupy a place, so the next client is over the
  // limit and gets 503.
  for (int i = 0; i < MediaServer::kMaxConnections; ++i) {
    const int fd = connect_to(server->port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // Accepted in order: wait until the server has taken all of them.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(get(track).status, 503);
  ::close(idle.back());
  idle.pop_back();
  Answer answer;
  for (int i = 0; i < 50 && answer.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    answer = get(track, "Range: bytes=0-0\r\n");
  }
  EXPECT_EQ(answer.status, 206);

  const auto started = std::chrono::steady_clock::now();
  // Destroying the server must not wait for the idle clients to speak or leave; the time limit
  // below catches that.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  for (int fd : idle) {
    // An empty result means the server ended the connection without writing to it. If it had left
    // one open, this read would never return.
    EXPECT_EQ(read_all(fd), "");  // ended by the server
    ::close(fd);
  }
}

}  // namespace
}  // namespace oxle::host
