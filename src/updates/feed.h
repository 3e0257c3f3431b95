// The release feed: its address for this copy, and how its answer is read.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::updates {

// A release found in the feed.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;        // the package, https
  std::string signature;  // Base64 of the package's minisign signature file
};

// What this copy asks the feed about.
struct FeedTarget {
  std::string target;           // "linux"
  std::string arch;             // "x86_64"
  std::string current_version;  // the running version
};

// The path of the feed on the update host, with its placeholders.
inline constexpr std::string_view kFeedPath =
    "/api/v1/products/oxle/updates/user-test/{{target}}/{{arch}}/{{current_version}}";

// `endpoint` with {{target}}, {{arch}} and {{current_version}} replaced.
std::string feed_address(std::string_view endpoint, const FeedTarget& target);

// Reads the feed's answer: 204 is "no update"; any other status outside 200 to 299 is a
// failure; a 2xx answer is a JSON object whose `version` counts only when it is newer than the
// running version. The package's `url` and `signature` stand at the top level or under
// `platforms`, keyed "linux-x86_64-tar" or "linux-x86_64" (read in that order).
std::expected<std::optional<Release>, std::string> read_feed_answer(long status,
                                                                    std::string_view body,
                                                                    const FeedTarget& target);

// The status line's text for a status code, "404 Not Found" (HTTP/2 answers carry no reason
// phrase, so the standard one is used).
std::string status_text(long status);

// The first `limit` characters (code points) of UTF-8 `text`.
std::string first_characters(std::string_view text, std::size_t limit);

// True when the signed comment names `version` as a "version:" field (fields are separated by
// spaces or tabs) and names no other version.
bool comment_names_version(std::string_view comment, std::string_view version);

}  // namespace oxle::updates
