/*
 * Turns the browse address of an issue into a small flat JSON text, fetched over the REST
 * interface with Basic credentials. fetch_issue drives the rest: the address is checked and
 * reduced to host and key, the credentials are checked, the request address is rebuilt from those
 * two parts, and the body goes to read_issue. Each step can end the call with an error text, and
 * nothing is sent until the address and credentials have passed.
 */
#include "jira/issue.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "commands/base64.h"
#include "commands/json.h"
#include "jira/url_parser.h"
#include "storage/text.h"

namespace oxle::jira {
namespace {

using Ordered = nlohmann::ordered_json;
using nlohmann::json;

// A present but blank value counts as absent, so fetch_issue stops with kNoCredentials.
bool given(const std::optional<std::string>& value) { return value && !storage::is_blank(*value); }

// Issue answers are shallow; a body nested deeper than this is not one (and is not parsed).
constexpr std::size_t kMaxIssueDepth = 256;

// Accepts null and gives null for a non-object or a missing key, so lookups can be chained
// unchecked. The result points into `value` and lives only as long as it does.
const json* member(const json* value, std::string_view key) {
  if (!value || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

// Applies member to the keys from left to right; once one is missing, null passes through the
// rest. For {"status":{"name":"Done"}} the keys "status", "name" reach "Done", while
// {"status":null} gives a null pointer.
template <typename... Keys>
const json* path(const json& root, Keys... keys) {
  const json* v = &root;
  ((v = member(v, keys)), ...);
  return v;
}

std::string text_or_empty(const json* v) { return v && v->is_string() ? v->get<std::string>() : ""; }
// Unlike text_or_empty, keeps a missing parent or assignee distinct from an empty text.
Ordered text_or_null(const json* v) { return v && v->is_string() ? Ordered(v->get<std::string>()) : Ordered(nullptr); }

// An empty text passes; the caller's demand for a hyphen is what refuses an empty key.
bool only_key_characters(std::string_view s) {
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// Upper case is refused, which suits a host already lowered by check_issue_address.
bool plain_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  return true;
}

}  // namespace

std::expected<IssueAddress, std::string> check_issue_address(std::string_view url) {
  auto fail = [](std::string_view message) { return std::unexpected(std::string(message)); };
  const auto parsed = parse_url(url);
  if (!parsed) return fail(kInvalidAddress);
  if (parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() ||
      parsed->port)
    return fail(kHttpsOnly);
  if (!parsed->host || parsed->host->empty()) return fail(kMissingHost);
  std::string host;
  for (char c : *parsed->host) host += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  // The leading dot makes the suffix match only at a label boundary, and the size test demands
  // something before that dot.
  const std::string dotted = "." + std::string(kCloudSuffix);
  if (host.size() <= dotted.size() || !host.ends_with(dotted)) return fail(kTenantOnly);
  if (parsed->opaque_path || parsed->path.size() != 2 || parsed->path[0] != "browse")
    return fail(kIssuePath);
  const std::string& key = parsed->path[1];
  // "AB-12" passes and "ab-12" does not. These characters need no escaping when the key is placed
  // in the request path.
  if (key.find('-') == std::string::npos || !only_key_characters(key)) return fail(kKeyCharacters);
  return IssueAddress{std::move(host), key};
}

// The query names the fields read_issue reads; one added there must be requested here too.
std::string issue_api_address(const IssueAddress& address) {
  return "https://" + address.host + "/rest/api/3/issue/" + address.key +
         "?fields=summary,status,issuetype,parent,updated,subtasks,assignee";
}

std::expected<std::string, std::string> read_issue(std::string_view key, std::string_view body) {
  const std::string text = storage::lossy_utf8(body);
  if (text_nested_deeper_than(text, kMaxIssueDepth))
    return std::unexpected(std::string(kInvalidResponse));
  const json answer = parse_json_or_discarded(text);
  // Only an object with an object of fields is an issue: anything else would blank a saved link.
  if (answer.is_discarded() || !answer.is_object()) return std::unexpected(std::string(kInvalidResponse));
  const json* fields = member(&answer, "fields");
  if (!fields || !fields->is_object()) return std::unexpected(std::string(kInvalidResponse));

  const json* subtasks = member(fields, "subtasks");
  Ordered issue;
  // The key is the one asked for, not the one in the answer.
  issue["key"] = std::string(key);
  issue["summary"] = text_or_empty(member(fields, "summary"));
  issue["status"] = text_or_empty(path(*fields, "status", "name"));
  issue["source"] = "api";
  issue["issue_type"] = text_or_empty(path(*fields, "issuetype", "name"));
  issue["issue_icon_url"] = text_or_empty(path(*fields, "issuetype", "iconUrl"));
  issue["parent_key"] = text_or_null(path(*fields, "parent", "key"));
  issue["parent_summary"] = text_or_null(path(*fields, "parent", "fields", "summary"));
  issue["updated"] = text_or_empty(member(fields, "updated"));
  // A missing or non-array value counts as zero.
  issue["subtask_count"] = static_cast<std::uint64_t>(subtasks && subtasks->is_array() ? subtasks->size() : 0);
  issue["assignee_name"] = text_or_null(path(*fields, "assignee", "displayName"));
  issue["assignee_avatar_url"] = text_or_null(path(*fields, "assignee", "avatarUrls", "24x24"));
  return issue.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<std::string, std::string> fetch_issue(platform::HttpClient* http, std::string_view url,
                                                    const std::optional<std::string>& email,
                                                    const std::optional<std::string>& token) {
  auto address = check_issue_address(url);
  if (!address) return std::unexpected(address.error());
  if (!given(email) || !given(token)) return std::unexpected(std::string(kNoCredentials));
  // The credentials go only to a host of plain DNS characters, whatever the parser allowed.
  if (!plain_host(address->host)) return std::unexpected(std::string(kInvalidAddress));

  platform::HttpRequest request;
  request.url = issue_api_address(*address);
  // Built by hand: an e-mail may hold a colon, which a user-and-password option would split.
  request.headers = {{"Authorization", "Basic " + encode_base64(*email + ":" + *token)},
                     {"Accept", "application/json"}};
  request.https_only = true;
  // Keeps the Authorization header from following a redirect to another host; a 302 handed back as
  // an answer fails the status test below.
  request.max_redirects = 0;
  request.total_timeout = std::chrono::seconds(5);
  request.max_body = kMaxResponse;
  request.body_too_big = std::string(kTooBig);

  auto status_failure = [&](long status) {
    return std::unexpected(std::string(kRequestFailed) + request.url + ": status code " +
                           std::to_string(status));
  };
  if (!http) return std::unexpected(std::string(kRequestFailed) + "no HTTP client is set up");
  auto answer = http->send(request);
  if (!answer) {
    // Zero means that no status arrived. A 404 with an oversized body is thus reported as 404, a
    // 200 with one as too big.
    const auto& e = answer.error();
    // An error status comes before anything that happens to its body.
    if (e.status != 0 && (e.status < 200 || e.status > 299)) return status_failure(e.status);
    if (e.kind == platform::HttpError::Kind::BodyTooBig) return std::unexpected(e.message);
    // A connection lost while the body arrived is a read failure: its own text alone.
    if (e.status != 0 && e.kind == platform::HttpError::Kind::Connection)
      return std::unexpected(e.message);
    return std::unexpected(std::string(kRequestFailed) + e.message);
  }
  if (answer->status < 200 || answer->status > 299) return status_failure(answer->status);
  return read_issue(address->key, answer->body);
}

}  // namespace oxle::jira
