// A local HTTPS server for tests of outside services: a certificate authority made for the test
// (the openssl command), a server on 127.0.0.1 that answers each request through a handler, and
// an HTTP client that trusts the authority and connects the service's real host name to it.
//
//   TestCertificates certs({"acme.atlassian.net"});
//   TlsServer server(certs, [](const RawRequest& r) { return CannedResponse{200, {}, "{}"}; });
//   auto client = server.client_for({"acme.atlassian.net"});
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"

namespace oxle::test {

class TestCertificates {
 public:
  // A fresh authority and a server certificate naming `hosts`, localhost and 127.0.0.1.
  explicit TestCertificates(const std::vector<std::string>& hosts);
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  std::filesystem::path ca() const { return dir_ / "ca.pem"; }
  std::filesystem::path certificate() const { return dir_ / "server.pem"; }
  std::filesystem::path key() const { return dir_ / "server.key"; }

 private:
  std::filesystem::path dir_;
};

struct RawRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<platform::HttpHeader> headers;
  std::string body;
  std::optional<std::string> header(std::string_view name) const;
};

struct CannedResponse {
  int status = 200;
  std::vector<platform::HttpHeader> headers;
  std::string body;
  bool stall = false;  // take the request and never answer (until the server stops)
  // The Content-Length sent in place of the body's own (a cut-off answer), or none at all (the
  // body ends when the connection closes).
  std::optional<std::size_t> announced_length;
  bool no_length = false;
};

class TlsServer {
 public:
  using Handler = std::function<CannedResponse(const RawRequest&)>;
  TlsServer(const TestCertificates& certs, Handler handler);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  int port() const { return port_; }
  std::vector<RawRequest> requests() const;
  // libcurl's connect-to form that sends `host`:443 here.
  std::string route(std::string_view host) const;
  // A client of the program's own kind that trusts the test authority and reaches `hosts` here.
  std::unique_ptr<platform::HttpClient> client_for(const std::vector<std::string>& hosts) const;

 private:
  void serve();
  void answer(int fd);

  std::string ca_;
  Handler handler_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<RawRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace oxle::test
