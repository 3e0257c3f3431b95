/*
 * Checks how an issue address is accepted or refused, how it becomes a REST address, and how the
 * URL parser underneath splits its input. The accepted and refused addresses come from a JSON
 * table in the source tree, so one list of cases can serve several parsers. The remaining
 * expectations are written out here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "jira/issue.h"
#include "jira/url_parser.h"

namespace oxle::jira {
namespace {

nlohmann::json address_table() {
  // Without the variable, the path is taken from the working directory. If the file cannot be
  // read, parse throws and the test fails.
  const char* src = std::getenv("OXLE_TEST_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(src ? src : ".") / "tests/fixtures/jira/addresses.json");
  return nlohmann::json::parse(in);
}

// The same table runs through the page's URL parser (Vitest and the web view).
TEST(JiraAddress, SharedTableGivesTheFirstFailingCheck) {
  const auto table = address_table();
  // The constants are compared first, so a text changed on one side only shows up here and not as
  // many failing cases.
  ASSERT_EQ(table["suffix"], std::string(kCloudSuffix));
  const auto& messages = table["messages"];
  EXPECT_EQ(messages["invalid"], std::string(kInvalidAddress));
  EXPECT_EQ(messages["https"], std::string(kHttpsOnly));
  EXPECT_EQ(messages["host"], std::string(kMissingHost));
  EXPECT_EQ(messages["tenant"], std::string(kTenantOnly));
  EXPECT_EQ(messages["path"], std::string(kIssuePath));
  EXPECT_EQ(messages["key"], std::string(kKeyCharacters));
  // A case is an address and "ok" with the key and host, or an address and the name of a message.
  for (const auto& c : table["cases"]) {
    const std::string url = c[0];
    const std::string expected = c[1];
    SCOPED_TRACE(url);
    const auto result = check_issue_address(url);
    if (expected == "ok") {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->key, c[2].get<std::string>());
      EXPECT_EQ(result->host, c[3].get<std::string>());
    } else {
      ASSERT_FALSE(result.has_value()) << result->host;
      EXPECT_EQ(result.error(), messages[expected].get<std::string>());
    }
  }
}

TEST(JiraAddress, RestAddressAsksForTheFixedFields) {
  EXPECT_EQ(issue_api_address({"acme.atlassian.net", "ABC-1"}),
            "https://acme.atlassian.net/rest/api/3/issue/ABC-1"
            "?fields=summary,status,issuetype,parent,updated,subtasks,assignee");
}

// Parts of the parse that the checks do not show on their own.
TEST(UrlParser, KeepsTheStandardsParts) {
  // Scheme and host become lower case, while the credentials keep theirs. The dot vanishes and
  // ".." removes b, leaving a and c.
  auto u = parse_url("HTTPS://Me:Pw@Example.COM:8443/a/./b/../c?q=1#f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "Me");
  EXPECT_EQ(u->password, "Pw");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->path, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "f");

  // Octal 0300 is 192 and 0xa8 is 168; the last number fills the two remaining bytes, so 1 becomes
  // 0.1.
  auto ip = parse_url("http://0300.0xa8.1/");
  ASSERT_TRUE(ip);
  EXPECT_EQ(ip->host, "192.168.0.1");

  auto opaque = parse_url("mailto:a@b.c");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->opaque_path);
  EXPECT_FALSE(opaque->host);

  // Nine groups are one more than an IPv6 address can hold.
  EXPECT_FALSE(parse_url("http://[1:2:3:4:5:6:7:8:9]/"));
  EXPECT_TRUE(parse_url("http://[::ffff:127.0.0.1]/"));
  EXPECT_FALSE(parse_url("non-special://ho st/"));
  EXPECT_FALSE(parse_url("file://exa mple/x"));
}

}  // namespace
}  // namespace oxle::jira
