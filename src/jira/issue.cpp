#include "jira/issue.h"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "jira/url_parser.h"

namespace oxle::jira {
namespace {

using Ordered = nlohmann::ordered_json;
using nlohmann::json;

std::string base64(std::string_view data) {
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// True when the text has a character that is not Unicode white space.
bool has_content(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return true;
  }
  return false;
}

bool given(const std::optional<std::string>& value) { return value && has_content(*value); }

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, bytes.data(), static_cast<int32_t>(bytes.size()), 0xfffd,
                       nullptr, &status);
  status = U_ZERO_ERROR;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  u_strFromUTF8WithSub(wide.data(), units, nullptr, bytes.data(), static_cast<int32_t>(bytes.size()),
                       0xfffd, nullptr, &status);
  if (U_FAILURE(status)) return {};
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &out_length, wide.data(), units, &status);
  std::string out(static_cast<std::size_t>(out_length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), out_length, nullptr, wide.data(), units, &status);
  if (U_FAILURE(status)) return {};
  return out;
}

// Issue answers are shallow; a body nested deeper than this is not one (and is not parsed).
bool shallow(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

const json* member(const json* value, std::string_view key) {
  if (!value || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

template <typename... Keys>
const json* path(const json& root, Keys... keys) {
  const json* v = &root;
  ((v = member(v, keys)), ...);
  return v;
}

std::string text_or_empty(const json* v) { return v && v->is_string() ? v->get<std::string>() : ""; }
Ordered text_or_null(const json* v) { return v && v->is_string() ? Ordered(v->get<std::string>()) : Ordered(nullptr); }

bool only_key_characters(std::string_view s) {
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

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
  const std::string dotted = "." + std::string(kCloudSuffix);
  if (host.size() <= dotted.size() || !host.ends_with(dotted)) return fail(kTenantOnly);
  if (parsed->opaque_path || parsed->path.size() != 2 || parsed->path[0] != "browse")
    return fail(kIssuePath);
  const std::string& key = parsed->path[1];
  if (key.find('-') == std::string::npos || !only_key_characters(key)) return fail(kKeyCharacters);
  return IssueAddress{std::move(host), key};
}

std::string issue_api_address(const IssueAddress& address) {
  return "https://" + address.host + "/rest/api/3/issue/" + address.key +
         "?fields=summary,status,issuetype,parent,updated,subtasks,assignee";
}

std::expected<std::string, std::string> read_issue(std::string_view key, std::string_view body) {
  const std::string text = lossy_utf8(body);
  if (!shallow(text, 256)) return std::unexpected(std::string(kInvalidResponse));
  const json answer = json::parse(text, nullptr, false);
  // Only an object with an object of fields is an issue: anything else would blank a saved link.
  if (answer.is_discarded() || !answer.is_object()) return std::unexpected(std::string(kInvalidResponse));
  const json* fields = member(&answer, "fields");
  if (!fields || !fields->is_object()) return std::unexpected(std::string(kInvalidResponse));

  const json* subtasks = member(fields, "subtasks");
  Ordered issue;
  issue["key"] = std::string(key);
  issue["summary"] = text_or_empty(member(fields, "summary"));
  issue["status"] = text_or_empty(path(*fields, "status", "name"));
  issue["source"] = "api";
  issue["issue_type"] = text_or_empty(path(*fields, "issuetype", "name"));
  issue["issue_icon_url"] = text_or_empty(path(*fields, "issuetype", "iconUrl"));
  issue["parent_key"] = text_or_null(path(*fields, "parent", "key"));
  issue["parent_summary"] = text_or_null(path(*fields, "parent", "fields", "summary"));
  issue["updated"] = text_or_empty(member(fields, "updated"));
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
  request.headers = {{"Authorization", "Basic " + base64(*email + ":" + *token)},
                     {"Accept", "application/json"}};
  request.https_only = true;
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
