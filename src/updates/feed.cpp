/*
 * Builds the address of the update feed, reads the feed's answer into a release to offer, and
 * supplies small text helpers for statuses, excerpts and signature-style comments.
 * read_feed_answer keeps three results apart: an error, no update (an empty optional) and a
 * release. It checks status, JSON shape, version, notes and package in that order, and the first
 * failure decides the message. No function here does network work or keeps state.
 */
#include "updates/feed.h"

#include <fmt/format.h>

#include "commands/json.h"
#include "updates/version.h"

namespace oxle::updates {
namespace {

// The search resumes after the inserted text, so a replacement that contains the placeholder
// cannot loop forever. An empty placeholder would never stop matching, so it must have text.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string invalid(std::string_view why) {
  return fmt::format("The update feed's answer is not valid: {}.", why);
}

}  // namespace

// With target "linux" and arch "x86_64", "{{target}}/{{arch}}" becomes "linux/x86_64".
// Placeholders may repeat or be absent.
std::string feed_address(std::string_view endpoint, const FeedTarget& target) {
  std::string address(endpoint);
  replace_all(address, "{{target}}", target.target);
  replace_all(address, "{{arch}}", target.arch);
  replace_all(address, "{{current_version}}", target.current_version);
  return address;
}

// A code without a listed reason gives the bare number: 404 gives "404 Not Found", 418 gives
// "418".
std::string status_text(long status) {
  std::string_view reason;
  switch (status) {
    case 200:
      reason = "OK";
      break;
    case 204:
      reason = "No Content";
      break;
    case 301:
      reason = "Moved Permanently";
      break;
    case 302:
      reason = "Found";
      break;
    case 304:
      reason = "Not Modified";
      break;
    case 307:
      reason = "Temporary Redirect";
      break;
    case 308:
      reason = "Permanent Redirect";
      break;
    case 400:
      reason = "Bad Request";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 403:
      reason = "Forbidden";
      break;
    case 404:
      reason = "Not Found";
      break;
    case 408:
      reason = "Request Timeout";
      break;
    case 410:
      reason = "Gone";
      break;
    case 429:
      reason = "Too Many Requests";
      break;
    case 500:
      reason = "Internal Server Error";
      break;
    case 502:
      reason = "Bad Gateway";
      break;
    case 503:
      reason = "Service Unavailable";
      break;
    case 504:
      reason = "Gateway Timeout";
      break;
    default:
      break;
  }
  return reason.empty() ? std::to_string(status) : fmt::format("{} {}", status, reason);
}

// The limit counts code points, not bytes, so a cut never splits a UTF-8 sequence. "aéb" with
// limit 2 is cut at byte 3 and gives "aé".
std::string first_characters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte (10xxxxxx).
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cutting only when a further character starts returns a text of exactly the limit whole.
      if (count == limit) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

// True when at least one "version:" field is present and all such fields equal the version
// exactly. For 1.2.0, "a:1 version:1.2.0" passes, while "version:1.2.01" does not.
bool comment_names_version(std::string_view comment, std::string_view version) {
  constexpr std::string_view kField = "version:";
  bool named = false;
  while (!comment.empty()) {
    const auto start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const auto end = comment.find_first_of(" \t");
    const auto field = comment.substr(0, end);
    if (field.starts_with(kField)) {
      // A contradicting field fails the whole comment, even after an earlier one matched.
      if (field.substr(kField.size()) != version) return false;
      named = true;
    }
    // The last field has no blank after it; npos must not reach remove_prefix.
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end);
  }
  return named;
}

std::expected<std::optional<Release>, std::string> read_feed_answer(long status,
                                                                    std::string_view body,
                                                                    const FeedTarget& target) {
  // No Content means there is no update, so the empty body is not parsed.
  if (status == 204) return std::nullopt;
  if (status < 200 || status > 299)
    return std::unexpected(
        fmt::format("The update server answered with status: {}", status_text(status)));

  // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
  const Json answer = Json::parse(body, nullptr, false);
  if (answer.is_discarded()) return std::unexpected(invalid("it is not JSON"));
  if (!answer.is_object()) return std::unexpected(invalid("it is not an object"));

  const auto version = answer.find("version");
  if (version == answer.end() || !version->is_string())
    return std::unexpected(invalid("it names no version"));
  const std::string release_version = version->get<std::string>();
  // Checked before the comparison, so a malformed version is reported as an error and not taken
  // for "no update".
  if (!parse_version(release_version))
    return std::unexpected(invalid(fmt::format("\"{}\" is not a version", release_version)));
  // An equal or older version ends here, so its notes and package are not checked.
  if (!is_newer(release_version, target.current_version)) return std::nullopt;

  std::optional<std::string> notes;
  // Null notes count the same as missing ones.
  if (const auto n = answer.find("notes"); n != answer.end() && !n->is_null()) {
    if (!n->is_string()) return std::unexpected(invalid("its notes are not text"));
    notes = n->get<std::string>();
  }

  // The package for this system: the most specific entry that exists.
  const Json* package = nullptr;
  if (const auto platforms = answer.find("platforms");
      platforms != answer.end() && platforms->is_object()) {
    const std::string key = target.target + "-" + target.arch;
    // For linux and x86_64 this tries "linux-x86_64-tar", then "linux-x86_64".
    for (const std::string& name : {key + "-tar", key}) {
      if (const auto entry = platforms->find(name); entry != platforms->end()) {
        package = &*entry;
        break;
      }
    }
  }
  // Without a matching entry, the url and signature are looked for at the top level, beside the
  // version.
  if (!package) package = &answer;
  if (!package->is_object()) return std::unexpected(invalid("its package entry is not an object"));
  const auto url = package->find("url");
  const auto signature = package->find("signature");
  if (url == package->end() || !url->is_string() || signature == package->end() ||
      !signature->is_string())
    return std::unexpected(
        fmt::format("The update feed offers version {} but no package for {}-{}.", release_version,
                    target.target, target.arch));
  const std::string address = url->get<std::string>();
  // The match is case-sensitive, so plain http, relative and empty addresses are all refused.
  if (!address.starts_with("https://"))
    return std::unexpected(invalid("the package's address is not an https address"));

  return Release{release_version, std::move(notes), address, signature->get<std::string>()};
}

}  // namespace oxle::updates
