/*
 * Turns the page's fetch arguments into one outgoing HTTP request and its answer into JSON.
 * decode_fetch checks the headers, then the method, and hands the address to scoped_address, which
 * rebuilds it from checked parts. run_fetch sends the resulting FetchRequest without looking at
 * address, method or headers again, so a request has to come from decode_fetch first. Refused
 * requests and failed transfers both end as prepared sentences.
 */
#include "commands/http_fetch.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "commands/base64.h"

namespace oxle::framework {
namespace {

// ASCII only and independent of the locale; a byte outside A to Z comes back unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string scope_error(std::string_view domain) {
  return fmt::format("Only https addresses of {} and its subdomains on port 443 can be fetched.",
                     domain);
}

bool host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Printable ASCII without blanks; a backslash is a slash to the page's URL parser but not to
// libcurl, so it is refused rather than read two ways.
bool tail_character(char c) { return c > ' ' && c < 0x7f && c != '\\'; }

// The comparison is exact, so the caller lowers the host first. For the domain "example.com",
// "api.example.com" passes because a dot stands before the suffix, while "badexample.com" does
// not. The size test also refuses ".example.com", which has nothing before the dot, and keeps the
// index below in range.
bool in_scope(std::string_view host, std::string_view domain) {
  if (domain.empty()) return false;
  if (host == domain) return true;
  if (host.size() <= domain.size() + 1 || !host.ends_with(domain)) return false;
  return host[host.size() - domain.size() - 1] == '.';
}

// The characters HTTP allows in a header name. A colon, blank or line break is not among them, so
// a name cannot run over into a value or another header.
bool token_character(char c) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kExtra.find(c) != std::string_view::npos;
}

// Refusing CR and LF keeps a value from starting a header line of its own. Bytes from 0x80 up
// pass, which needs the cast: as a signed char they would be negative and fail the lower bound.
bool header_value_ok(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

// Headers that would change where the request goes or how its body is framed.
bool reserved_header(std::string_view name) {
  static constexpr std::array kReserved = {std::string_view("host"), std::string_view("connection"),
                                           std::string_view("content-length"),
                                           std::string_view("transfer-encoding")};
  // HTTP header names ignore case, so "HOST" is reserved as well.
  return std::any_of(kReserved.begin(), kReserved.end(),
                     [&](std::string_view r) { return same_text(r, name); });
}

bool is_image(std::string_view content_type) {
  return content_type.size() >= 6 && same_text(content_type.substr(0, 6), "image/");
}

// The number the server states, not the size of the body received. Text that is not wholly one
// decimal number fitting 64 bits gives null: in "12, 12" the reader stops at the comma, short of
// the end.
Json stated_length(const platform::HttpResponse& response) {
  const auto header = response.header("Content-Length");
  if (!header || header->empty()) return nullptr;
  std::uint64_t n = 0;
  const char* end = header->data() + header->size();
  auto [ptr, ec] = std::from_chars(header->data(), end, n);
  if (ec != std::errc() || ptr != end) return nullptr;
  return n;
}

// Fixed sentences: libcurl's own texts may quote the address, and none of them is needed here.
std::string error_text(const platform::HttpError& error) {
  using Kind = platform::HttpError::Kind;
  switch (error.kind) {
    case Kind::Timeout:
      return std::string(kFetchTimedOut);
    case Kind::Connection:
      return std::string(kFetchUnreachable);
    case Kind::BodyTooBig:
      return std::string(kFetchTooBig);
    default:
      return std::string(kFetchFailed);
  }
}

}  // namespace

std::expected<std::string, std::string> scoped_address(std::string_view url,
                                                       std::string_view domain) {
  auto invalid = [] { return std::unexpected(std::string(kFetchInvalidAddress)); };
  auto outside = [&] { return std::unexpected(scope_error(domain)); };
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
      return invalid();
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return invalid();
  if (!same_text(url.substr(0, colon), "https")) return outside();
  // A match also proves that two characters follow the colon, so the substr at colon + 3 cannot
  // start past the end.
  if (url.substr(colon + 1, 2) != "//") return invalid();

  std::string_view rest = url.substr(colon + 3);
  const auto end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = rest.substr(end);
  if (authority.find('\\') != std::string_view::npos) return invalid();
  if (authority.find('@') != std::string_view::npos) return outside();
  // An IPv6 literal is not a name of the domain.
  if (authority.starts_with('[')) return outside();

  std::string_view host_text = authority;
  // Splits at the last colon. An earlier one stays in the host text and fails host_character, so
  // "a:1:443" is invalid.
  if (const auto port_at = authority.rfind(':'); port_at != std::string_view::npos) {
    host_text = authority.substr(0, port_at);
    const std::string_view port = authority.substr(port_at + 1);
    // An empty port, as in "example.com:", means the default one.
    if (!port.empty()) {
      // At most five digits always fit the unsigned value, so the result of from_chars needs no
      // check.
      if (port.size() > 5 ||
          !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return invalid();
      unsigned value = 0;
      std::from_chars(port.data(), port.data() + port.size(), value);
      if (value != 443) return outside();
    }
  }
  std::string host(host_text);
  // Has to come before host_character and in_scope, which know lower case only.
  std::transform(host.begin(), host.end(), host.begin(), lower);
  if (host.empty()) return invalid();
  if (!std::all_of(host.begin(), host.end(), host_character)) return invalid();
  if (host.front() == '.' || host.find("..") != std::string::npos) return invalid();
  if (!in_scope(host, domain)) return outside();

  // The fragment goes before the character check, so a backslash inside it does not refuse the
  // address.
  if (const auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (!std::all_of(tail.begin(), tail.end(), tail_character)) return invalid();
  std::string out = "https://" + host;
  if (tail.empty() || tail.front() != '/') out += '/';
  out += tail;
  return out;
}

std::expected<FetchRequest, std::string> decode_fetch(const Args& args, std::string_view domain) {
  FetchRequest request;
  request.method = args.text("method");
  const std::string url = args.text("url");
  const Json* headers = args.optional_value("headers");
  if (headers && !headers->is_object()) args.fail("headers", Args::mismatch(*headers, "a map"));
  if (headers) {
    // nlohmann::json keeps object members sorted by key, so the headers are listed in name order,
    // not in the order the page wrote them.
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) args.fail("headers", Args::mismatch(value, "a string"));
      if (name.empty() || !std::all_of(name.begin(), name.end(), token_character))
        return std::unexpected(std::string("A request header name is not valid."));
      if (reserved_header(name))
        return std::unexpected(fmt::format("The header {} cannot be set.", name));
      const std::string text = value.get<std::string>();
      if (!header_value_ok(text))
        return std::unexpected(fmt::format("The value of the header {} is not valid.", name));
      request.headers.push_back({name, text});
    }
  }

  static constexpr std::array kMethods = {std::string_view("GET"),    std::string_view("HEAD"),
                                          std::string_view("POST"),   std::string_view("PUT"),
                                          std::string_view("PATCH"),  std::string_view("DELETE"),
                                          std::string_view("OPTIONS")};
  std::string method = request.method;
  // The upper-case form is both compared and sent, so "get" goes out as "GET".
  std::transform(method.begin(), method.end(), method.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end())
    return std::unexpected(std::string("The request method is not supported."));
  request.method = std::move(method);

  auto address = scoped_address(url, domain);
  if (!address) return std::unexpected(address.error());
  request.url = std::move(*address);
  return request;
}

Reply run_fetch(platform::HttpClient& http, const FetchRequest& fetch) {
  platform::HttpRequest request;
  request.method = fetch.method;
  request.url = fetch.url;
  request.headers = fetch.headers;
  request.https_only = true;
  // Only the first address went through scoped_address; a redirect could lead to a host outside
  // the domain.
  request.max_redirects = 0;
  request.connect_timeout = kFetchConnectTimeout;
  request.total_timeout = kFetchTimeout;
  request.max_body = kFetchMaxBody;
  request.body_too_big = std::string(kFetchTooBig);
  // The cap depends on the content type: 5 MiB (5242880 bytes) for an image, otherwise the same 16
  // MiB as max_body.
  request.max_body_of_type = [](std::string_view type) {
    return is_image(type) ? kFetchMaxImage : kFetchMaxBody;
  };
  auto answer = http.send(request);
  if (!answer) return fail(error_text(answer.error()));
  // The client stops an oversized image while it arrives; this also holds for any other client.
  if (is_image(answer->content_type) && answer->body.size() > kFetchMaxImage)
    return fail(std::string(kFetchTooBig));
  Json out = Json::object();
  // The status is passed on without being judged; what it means is left to the page.
  out["status"] = answer->status;
  out["contentType"] = answer->content_type.empty() ? Json(nullptr) : Json(answer->content_type);
  out["length"] = stated_length(*answer);
  // A body may hold any bytes, while a JSON string has to be UTF-8. Base64 takes 4 characters for
  // 3 bytes, so a full 16 MiB body grows to about 21.3 MiB of text.
  out["bodyBase64"] = encode_base64(answer->body);
  return out;
}

}  // namespace oxle::framework
