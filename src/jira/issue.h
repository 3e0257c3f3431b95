// Fetching one Jira Cloud issue: the strict check of the address the user copied, the request
// with the user's own credentials, and the small record the links tool keeps.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_client.h"

namespace oxle::jira {

// Every Jira Cloud tenant's host is "<tenant>." followed by this.
inline constexpr std::string_view kCloudSuffix = "atlassian.net";

inline constexpr std::string_view kInvalidAddress = "Enter a valid Jira Cloud issue URL";
inline constexpr std::string_view kHttpsOnly =
    "Jira Cloud URLs must use HTTPS without credentials or a custom port";
inline constexpr std::string_view kMissingHost = "Jira Cloud URL is missing a host";
inline constexpr std::string_view kTenantOnly =
    "Oxle v0.5 supports Jira Cloud tenants ending in .atlassian.net only";
inline constexpr std::string_view kIssuePath =
    "Use a Jira Cloud issue URL in the form https://tenant.atlassian.net/browse/KEY-123";
inline constexpr std::string_view kKeyCharacters =
    "Jira issue keys must contain only uppercase letters, digits, and hyphens";
inline constexpr std::string_view kNoCredentials =
    "Configure a Jira Cloud email and API token before importing an issue";
inline constexpr std::string_view kRequestFailed = "Jira Cloud request failed: ";
inline constexpr std::string_view kTooBig = "response too big for into_string";
inline constexpr std::string_view kInvalidResponse = "Jira Cloud returned an invalid issue response";

inline constexpr std::uint64_t kMaxResponse = 10 * 1024 * 1024;

struct IssueAddress {
  std::string host;  // ASCII lower case
  std::string key;
};

// The address checks in their order; the error is the message of the first that fails.
std::expected<IssueAddress, std::string> check_issue_address(std::string_view url);

// The REST address asked for the issue.
std::string issue_api_address(const IssueAddress& address);

// The JiraIssue record (as compact JSON text) from a successful answer's body, or the
// invalid-response message when the body is not an issue.
std::expected<std::string, std::string> read_issue(std::string_view key, std::string_view body);

// The whole command: checks, request, answer.
std::expected<std::string, std::string> fetch_issue(platform::HttpClient* http, std::string_view url,
                                                    const std::optional<std::string>& email,
                                                    const std::optional<std::string>& token);

}  // namespace oxle::jira
