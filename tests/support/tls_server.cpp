/*
 * Serves HTTPS on the loopback address with certificates a script makes for the test. One thread
 * accepts connections and starts another for each, which reads one request, records it, asks the
 * handler and writes the reply. The mutex guards the recorded requests, while an atomic flag and a
 * pipe tell the threads to stop. A client from client_for reaches the server under the real host
 * names.
 */
#include "support/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace oxle::test {
namespace {

// Without the variable, the root is found by going up from this source file:
// /src/tests/support/tls_server.cpp gives /src.
std::filesystem::path source_dir() {
  const char* dir = std::getenv("OXLE_TEST_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// Compares without regard to case, as HTTP header names require.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

TestCertificates::TestCertificates(const std::vector<std::string>& hosts) {
  char pattern[] = "/tmp/oxle-tls-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // The script gets the output folder first, then the host names.
  std::string command = (source_dir() / "tests/support/make_test_ca.sh").string() + " '" + dir_.string() + "'";
  for (const auto& h : hosts) command += " '" + h + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("could not make test certificates");
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// With repeated headers, the first one sent wins.
std::optional<std::string> RawRequest::header(std::string_view name) const {
  for (const auto& h : headers)
    if (same_name(h.name, name)) return h.value;
  return std::nullopt;
}

TlsServer::TlsServer(const TestCertificates& certs, Handler handler)
    : ca_(certs.ca().string()), handler_(std::move(handler)) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that stops reading must not end the test
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certs.certificate().c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, certs.key().c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("could not load the test certificate");
  context_ = ctx;

  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0)
    throw std::runtime_error("could not listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Started last, since serve() uses the listener, the pipe and the context.
  acceptor_ = std::thread([this] { serve(); });
}

// Both kinds of thread are joined before the descriptors are closed and the context is freed,
// because they use them until they return.
TlsServer::~TlsServer() {
  stopping_ = true;
  stopped_.notify_all();
  (void)!write(wake_[1], "x", 1);
  // Only the acceptor adds to connections_, so once it has ended the list below is final.
  acceptor_.join();
  for (auto& t : connections_) t.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<RawRequest> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string TlsServer::route(std::string_view host) const {
  return std::string(host) + ":443:127.0.0.1:" + std::to_string(port_);
}

std::unique_ptr<platform::HttpClient> TlsServer::client_for(const std::vector<std::string>& hosts) const {
  // ca_ holds a path, not the certificate, so the TestCertificates object must live as long as
  // that file is needed.
  platform::HttpTestRouting routing{ca_, {}};
  for (const auto& h : hosts) routing.connect_to.push_back(route(h));
  return platform::make_test_http_client(std::move(routing));
}

void TlsServer::serve() {
  for (;;) {
    // The pipe is polled beside the listener because the wait has no time limit; a byte from the
    // destructor ends it.
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (stopping_ || (fds[1].revents & POLLIN)) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Ten seconds at most for each socket read or write, so a silent client cannot hold its
    // thread, and the destructor's join, forever.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::lock_guard lock(mutex_);
    // Finished threads stay in the list until the destructor joins them.
    connections_.emplace_back([this, fd] { answer(fd); });
  }
}

void TlsServer::answer(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, fd);
  // Every way out goes through here; SSL_free leaves a descriptor given by SSL_set_fd open, hence
  // the separate close.
  auto finish = [&] {
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
  };
  if (SSL_accept(ssl) != 1) return finish();

  std::string data;
  char chunk[4096];
  std::size_t head_end;
  // The head may come in several reads, and the last one may already hold part of the body.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return finish();
    data.append(chunk, static_cast<std::size_t>(n));
  }
  RawRequest request;
  // These views point into data, which must not change while they are in use.
  std::string_view head(data.data(), head_end);
  const auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  const auto sp1 = line.find(' ');
  const auto sp2 = line.find(' ', sp1 + 1);
  request.method = line.substr(0, sp1);
  // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 give /a?b=1.
  request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    std::string_view h = rest.substr(0, end);
    const auto colon = h.find(':');
    // A line without a colon is dropped.
    if (colon != std::string_view::npos) {
      std::string_view value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers.push_back({std::string(h.substr(0, colon)), std::string(value)});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  request.body = data.substr(head_end + 4);
  // No Content-Length counts as 0. Body bytes that came with the head count towards the length,
  // and a client that stops early leaves a shorter body, which is still recorded.
  const std::size_t length = std::strtoul(request.header("Content-Length").value_or("0").c_str(), nullptr, 10);
  while (request.body.size() < length) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) break;
    request.body.append(chunk, static_cast<std::size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a client that has its reply finds the request in
    // requests().
    requests_.push_back(request);
  }
  // Called without the lock, so a handler may call requests(); handlers of different connections
  // can run at the same time.
  const CannedResponse response = handler_(request);
  if (response.stall) {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, so other connections are still served.
    stopped_.wait(lock, [this] { return stopping_.load(); });
    return finish();
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  // JSON is the default type only when the handler gave none, in any letter case.
  bool has_type = false;
  for (const auto& h : response.headers) {
    out += h.name + ": " + h.value + "\r\n";
    has_type = has_type || same_name(h.name, "Content-Type");
  }
  if (!has_type) out += "Content-Type: application/json\r\n";
  // Announcing 100 for a body of 2 bytes makes the client see the connection end 98 bytes early.
  if (!response.no_length)
    out += "Content-Length: " + std::to_string(response.announced_length.value_or(response.body.size())) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += response.body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // Pieces of at most 65,536 bytes keep the length within an int: 100,000 bytes go out as 65,536
    // and 34,464.
    const int n = SSL_write(ssl, out.data() + sent, static_cast<int>(std::min<std::size_t>(out.size() - sent, 1 << 16)));
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  finish();
}

}  // namespace oxle::test
