// Web addresses parsed by the same rules as the page's `new URL()` (the WHATWG URL standard,
// without a base address), so that a check made here agrees with what the page and the browser
// see: trimming, case, backslashes, dot segments, default ports, international host names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::jira {

struct ParsedUrl {
  std::string scheme;    // lower case, without the colon
  std::string username;  // percent-encoded; empty when none
  std::string password;
  std::optional<std::string> host;  // ASCII (IDNA) form; "[...]" for IPv6; absent for none
  std::optional<std::uint16_t> port;  // absent when none or the scheme's default
  bool opaque_path = false;
  std::vector<std::string> path;  // the segments, percent-encoded as serialised
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Nothing when the text is not a valid absolute URL.
std::optional<ParsedUrl> parse_url(std::string_view input);

}  // namespace oxle::jira
