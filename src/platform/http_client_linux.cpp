/*
 * Sends HTTP requests through libcurl and turns each outcome into either a response or a typed
 * error. `send` checks the request, sets up a fresh easy handle, then blocks in
 * `curl_easy_perform`, while `on_header` and `on_body` fill a `Transfer` that lives on its stack.
 * A callback stops a transfer by setting a flag and returning a short count, and `send` reads
 * these flags before libcurl's own code. No state is carried from one call to the next, so threads
 * can share a client, but `http_global_init` has to run first.
 */
#include <curl/curl.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/http_client.h"

namespace oxle::platform {
namespace {

// Folds only the ASCII letters A to Z, so the result does not depend on the process locale:
// "Content-Type" equals "content-type", while bytes outside ASCII must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Nothing that libcurl would cut short (a NUL) or that would start a new header line.
bool printable(std::string_view text, bool allow_space) {
  for (unsigned char c : text) {
    // Control bytes go, tab (0x09) included. The loop variable is unsigned, so bytes from 0x80 up
    // count as large values and pass, which lets UTF-8 text through.
    if (c == 0x7f || c < 0x20) return false;
    if (c == ' ' && !allow_space) return false;
  }
  return true;
}

// Stricter than `printable`: a colon would end the name early once `send` joins name and value
// with ": ", and spaces or non-ASCII bytes are refused too.
bool header_name_ok(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  return true;
}

// The state of one `send` call, handed to both callbacks as their user pointer. It points at the
// caller's request and does not own the handle, so it must not outlive either.
struct Transfer {
  const HttpRequest* request = nullptr;
  CURL* curl = nullptr;
  HttpResponse response;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> cap;  // known once the headers are in
  bool too_big = false;
  bool cancelled = false;
};

// Takes one piece of the body. Any return value other than `n` makes libcurl abort with a write
// error, so 0 is returned to stop and `too_big` or `cancelled` records why.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const HttpRequest& r = *t.request;
  // The cap is worked out once, at the first body piece, because the content type is known only
  // after the headers. `std::min` means the per-type cap can lower `max_body` but not raise it: 10
  // MB with a type cap of 50 MB stays 10 MB.
  if (!t.cap) {
    t.cap = r.max_body;
    if (r.max_body_of_type) {
      char* type = nullptr;
      curl_easy_getinfo(t.curl, CURLINFO_CONTENT_TYPE, &type);
      t.cap = std::min(*t.cap, r.max_body_of_type(type ? std::string_view(type) : std::string_view()));
    }
  }
  const std::uint64_t cap = *t.cap;
  curl_off_t announced = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // An announced length over the cap fails at once, before a byte is kept. The running count
  // covers answers with no length (-1). Exactly reaching the cap is fine: with a cap of 10 and 8
  // received, a piece of 2 passes and a piece of 3 fails.
  if ((announced > 0 && static_cast<std::uint64_t>(announced) > cap) || t.received + n > cap) {
    t.too_big = true;
    return 0;
  }
  t.received += n;
  if (r.keep_body) t.response.body.append(data, n);
  if (r.on_chunk) {
    std::optional<std::uint64_t> total;
    if (announced >= 0) total = static_cast<std::uint64_t>(announced);
    if (!r.on_chunk(std::string_view(data, n), t.received, total)) {
      t.cancelled = true;
      return 0;
    }
  }
  return n;
}

// Called by libcurl once per header line, with no terminating NUL. It returns `n` even for lines
// it skips, since another value would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line starts the headers of the next response (after a redirect or 100).
  if (line.starts_with("HTTP/")) {
    // Without this, the headers of a redirect would mix with those of the final answer, and
    // `HttpResponse::header` could return the older one, as it takes the first match.
    t.response.headers.clear();
    return n;
  }
  const auto colon = line.find(':');
  // Skips the blank line that ends the headers and anything else without a name before a colon.
  // "Content-Type:  text/html " is kept as "Content-Type" and "text/html".
  if (colon == std::string_view::npos || colon == 0) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t.response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return n;
}

// Sorts libcurl's codes into the kinds callers act on. Refused covers a plain http address under
// `https_only`, which libcurl reports as an unsupported protocol; too many redirects falls to
// Other.
HttpError::Kind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpError::Kind::Timeout;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpError::Kind::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return HttpError::Kind::Connection;
    default: return HttpError::Kind::Other;
  }
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Adds a copy of `line` to the list. On failure it returns false and the old list stays owned by
// `list`.
bool append(List& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (!next) return false;
  (void)list.release();
  // For a list that is not empty, `next` is the same head pointer as before, so the release must
  // come first: otherwise `reset` would free the very list it now holds.
  list.reset(next);
  return true;
}

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient() = default;
#ifdef OXLE_TEST_HOOKS
  explicit CurlHttpClient(HttpTestRouting routing) : routing_(std::move(routing)) {}
#endif

  HttpResult send(const HttpRequest& request) override {
    auto refused = [](std::string message) {
      return std::unexpected(HttpError{HttpError::Kind::Refused, std::move(message)});
    };
    // These checks run before a handle exists, so a refused request causes no network traffic.
    if (request.url.empty() || !printable(request.url, false))
      return refused("The address is not a valid web address.");
    for (const auto& h : request.headers)
      if (!header_name_ok(h.name) || !printable(h.value, true))
        return refused("A request header is not valid.");
    if (!printable(request.method, false) || request.method.empty())
      return refused("The request method is not valid.");

    CurlHandle handle(curl_easy_init());
    if (!handle) return std::unexpected(HttpError{HttpError::Kind::Other, "Out of memory."});
    CURL* c = handle.get();
    Transfer t;
    t.request = &request;
    t.curl = c;
    char error[CURL_ERROR_SIZE] = {};

    const char* protocols = request.https_only ? "https" : "http,https";
    // Keeps libcurl from using signals for its timeouts, which is unfit for a program with several
    // threads. It also leaves SIGPIPE to the program, hence the handler in `http_global_init`.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects get the same protocol list as the first address, so an https-only request cannot
    // be led to plain http.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Oxle");
    if (request.connect_timeout.count() > 0)
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.total_timeout.count() > 0)
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    // The stall check needs both a rate and a time. With 100 bytes and 30 seconds, a transfer
    // slower than 100 bytes per second for 30 seconds ends as a Timeout.
    if (request.low_speed_bytes > 0 && request.low_speed_time.count() > 0) {
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
    }

    const std::string& m = request.method;
    if (m == "GET") {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      // Tells libcurl that no body follows; naming HEAD as a custom method would leave it waiting
      // for one.
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
      if (m != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
      if (m == "POST" || m == "PUT" || m == "PATCH" || !request.body.empty()) {
        // The explicit size lets a body contain NUL bytes. libcurl does not copy the data, so
        // `request.body` must stay unchanged until the transfer ends. Setting these fields also
        // makes the method POST unless a custom one was named above.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      }
    }

    List headers;
    for (const auto& h : request.headers)
      if (!append(headers, h.name + ": " + h.value))
        return std::unexpected(HttpError{HttpError::Kind::Other, "Out of memory."});
    // libcurl asks for a 100 Continue before bodies; servers differ in how they answer it.
    if (!request.body.empty() && !append(headers, "Expect:"))
      return std::unexpected(HttpError{HttpError::Kind::Other, "Out of memory."});
    // libcurl keeps only the pointer, so `headers` has to stay alive until `curl_easy_perform`
    // returns.
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

#ifdef OXLE_TEST_HOOKS
    List connect_to;
    if (!routing_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, routing_.ca_file.c_str());
    for (const auto& route : routing_.connect_to) (void)append(connect_to, route);
    if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
    // Local test servers are reached directly, whatever proxy the machine names.
    if (!routing_.connect_to.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
#endif

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);

    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
    // The flags come before `code`, because both kinds of stop reach libcurl as the same write
    // error, which `kind_of` would report as Other.
    if (t.too_big)
      return std::unexpected(
          HttpError{HttpError::Kind::BodyTooBig, request.body_too_big, t.response.status});
    if (t.cancelled)
      return std::unexpected(
          HttpError{HttpError::Kind::Cancelled, "The transfer was cancelled.", t.response.status});
    if (code != CURLE_OK) {
      // The error buffer holds the more detailed text but can be empty, in which case the general
      // text for the code is used.
      std::string message = error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      return std::unexpected(HttpError{kind_of(code), std::move(message), t.response.status});
    }
    // This string belongs to the handle, so it is copied before the handle is cleaned up on
    // return.
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      t.response.content_type = type;
    return std::move(t.response);
  }

 private:
#ifdef OXLE_TEST_HOOKS
  HttpTestRouting routing_;
#endif
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (same_name(h.name, name)) return h.value;
  return std::nullopt;
}

void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// Built on first use and shared by all callers, which need no lock because `send` keeps its
// working state in locals.
HttpClient& system_http_client() {
  static CurlHttpClient client;
  return client;
}

#ifdef OXLE_TEST_HOOKS
std::unique_ptr<HttpClient> make_test_http_client(HttpTestRouting routing) {
  return std::make_unique<CurlHttpClient>(std::move(routing));
}
#endif

}  // namespace oxle::platform
