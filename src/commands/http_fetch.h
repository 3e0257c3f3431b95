// The page's scoped HTTP plug-in: one request to an https address of one allowed domain or its
// subdomains, made with the program's HTTP client on the blocking pool. A transport only: the
// page builds the requests and reads the answers. Header values (an API key) never appear in an
// error text.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_registry.h"
#include "platform/http_client.h"

namespace oxle::framework {

inline constexpr std::chrono::seconds kFetchTimeout{20};
inline constexpr std::chrono::seconds kFetchConnectTimeout{10};
// Any answer; images (the photos the page caches) have a smaller cap of their own.
inline constexpr std::uint64_t kFetchMaxBody = 16u << 20;
inline constexpr std::uint64_t kFetchMaxImage = 5u << 20;

inline constexpr std::string_view kFetchInvalidAddress = "The address is not a valid web address.";
inline constexpr std::string_view kFetchTooBig = "The answer is too big.";
inline constexpr std::string_view kFetchTimedOut = "The request timed out.";
inline constexpr std::string_view kFetchUnreachable = "The server could not be reached.";
inline constexpr std::string_view kFetchFailed = "The request failed.";

struct FetchRequest {
  std::string method;
  std::string url;  // the checked address as it is sent
  std::vector<platform::HttpHeader> headers;
};

// The address to send for `url` when it is https on port 443, without user information, with a
// host equal to `domain` or ending in "." and `domain`; otherwise the error text. Only plain
// ASCII addresses are taken (the page sends `URL.href`), so the check and libcurl cannot read
// one address two ways; the fragment is dropped.
std::expected<std::string, std::string> scoped_address(std::string_view url,
                                                       std::string_view domain);

// Decodes `method`, `url` and the optional `headers` (an object of texts). A value of the wrong
// kind throws ArgsError; an address outside the scope, an unknown method or a header that may
// not be set is an error text.
std::expected<FetchRequest, std::string> decode_fetch(const Args& args, std::string_view domain);

// Sends the request: at most 20 seconds, no redirect followed, the body capped (images at
// 5 MiB, checked while they arrive). The answer is {status, contentType (null when none),
// length (the stated Content-Length, or null), bodyBase64}.
Reply run_fetch(platform::HttpClient& http, const FetchRequest& request);

}  // namespace oxle::framework
