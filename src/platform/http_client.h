// The program's one HTTP client (libcurl). Every call states what it allows: the protocols, how
// many redirects to follow, its time limits and how big a body may grow. Commands reach it
// through `Services::http`, so tests and fuzzing can pass a double.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;  // sent as given; a header with a secret is never logged
  std::string body;                 // sent when the method carries one (POST, PUT, PATCH)

  bool https_only = true;  // false also allows plain http
  long max_redirects = 0;  // 0: a redirect is answered as it is, never followed

  // Zero means no limit of that kind.
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds total_timeout{0};
  // Give up when fewer than `low_speed_bytes` per second arrive for `low_speed_time`.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};

  // The most body bytes taken; past it the call fails with `body_too_big` as its text.
  std::uint64_t max_body = 10 * 1024 * 1024;
  std::string body_too_big = "The answer is too big.";
  // When set, a cap for answers of the content type it is given (empty when the server named
  // none), applied from the first body byte on in place of a larger `max_body`.
  std::function<std::uint64_t(std::string_view content_type)> max_body_of_type;

  // Called for every piece of the body as it arrives, with the bytes received so far and the
  // length the server announced. Returning false stops the transfer (HttpError::Cancelled).
  // With `keep_body` false the pieces are only given here (a download written to a file).
  std::function<bool(std::string_view chunk, std::uint64_t received,
                     std::optional<std::uint64_t> total)>
      on_chunk;
  bool keep_body = true;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;          // empty when the server sent none
  std::vector<HttpHeader> headers;   // of the last response, names as sent
  std::string body;                  // raw bytes, empty when `keep_body` was false

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpError {
  enum class Kind { Connection, Timeout, BodyTooBig, Cancelled, Refused, Other };
  Kind kind = Kind::Other;
  std::string message;  // a sentence for the user; never holds a header value
  long status = 0;      // the answer's status when the failure came while its body arrived
};

using HttpResult = std::expected<HttpResponse, HttpError>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends one request and waits for its whole answer (any status is an answer, not an error).
  // Thread-safe: every call uses a transfer of its own.
  virtual HttpResult send(const HttpRequest& request) = 0;
};

// Once per process, in main before any thread: libcurl's global set-up, and SIGPIPE ignored so
// that a peer closing a TLS connection cannot end the program.
void http_global_init();

// The client over libcurl with the system's certificate authorities.
HttpClient& system_http_client();

#ifdef OXLE_TEST_HOOKS
// Test builds only: trust a test certificate authority and connect named hosts to local
// servers ("HOST:PORT:127.0.0.1:LOCALPORT", libcurl's connect-to form).
struct HttpTestRouting {
  std::string ca_file;
  std::vector<std::string> connect_to;
};
std::unique_ptr<HttpClient> make_test_http_client(HttpTestRouting routing);
#endif

}  // namespace oxle::platform
