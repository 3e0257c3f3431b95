/*
 * Follows a Jira issue from its address to the compact JSON record built from the answer. The
 * fixture's tests call fetch_issue over TLS against a local server that poses as
 * acme.atlassian.net, to check the request and the handling of bad, oversized or stalled answers.
 * The reader's tests feed bodies straight to read_issue, and the last test goes through the
 * command with a fake HTTP service to check its order of checks and its limits. Failures are
 * compared by their exact text where that text is fixed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "commands/base64.h"
#include "jira/issue.h"
#include "support/fake_services.h"
#include "support/tls_server.h"

namespace oxle::jira {
namespace {

using test::CannedResponse;
using test::RawRequest;
using test::TlsServer;

constexpr const char* kIssueUrl = "https://acme.atlassian.net/browse/ABC-7";
// The REST address that kIssueUrl leads to. Failure texts quote it in full, so the expected errors
// below are built from it.
constexpr const char* kApi =
    "https://acme.atlassian.net/rest/api/3/issue/ABC-7"
    "?fields=summary,status,issuetype,parent,updated,subtasks,assignee";

// The key here differs from the one in the address, so a record with ABC-7 proves that the key
// comes from the address and not from the answer.
const std::string kFullIssue = R"({
  "id": "10001", "key": "IGNORED-1",
  "fields": {
    "summary": "Ship the release", "updated": "2024-05-01T10:00:00.000+0000",
    "status": {"name": "In Progress"},
    "issuetype": {"name": "Story", "iconUrl": "https://acme.atlassian.net/type.svg"},
    "parent": {"key": "ABC-1", "fields": {"summary": "Epic"}},
    "subtasks": [{"key": "ABC-8"}, {"key": "ABC-9"}],
    "assignee": {"displayName": "Kim", "avatarUrls": {"24x24": "https://avatars.example/k.png"}}
  }
})";

// Records are compared as text, so the order of the members is part of the expectation. The two
// subtasks appear only as their count, 2.
const std::string kFullRecord =
    R"({"key":"ABC-7","summary":"Ship the release","status":"In Progress","source":"api",)"
    R"("issue_type":"Story","issue_icon_url":"https://acme.atlassian.net/type.svg",)"
    R"("parent_key":"ABC-1","parent_summary":"Epic","updated":"2024-05-01T10:00:00.000+0000",)"
    R"("subtask_count":2,"assignee_name":"Kim","assignee_avatar_url":"https://avatars.example/k.png"})";

// As gtest runs the suite's set-up once, all tests share these certificates, issued for the one
// host that kIssueUrl names.
class JiraFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::http_global_init();
    certs_ = new test::TestCertificates({"acme.atlassian.net"});
  }
  static void TearDownTestSuite() { delete certs_; }

  // Each call makes a new client that reaches the given server as acme.atlassian.net. The default
  // credentials are for tests that do not look at them.
  std::expected<std::string, std::string> fetch(TlsServer& server, const std::string& email = "me@acme.com",
                                                const std::string& token = "token") {
    auto client = server.client_for({"acme.atlassian.net"});
    return fetch_issue(client.get(), kIssueUrl, email, token);
  }

  static test::TestCertificates* certs_;
};
test::TestCertificates* JiraFetch::certs_ = nullptr;

TEST_F(JiraFetch, FullIssueIsAskedWithTheUsersCredentialsAndReadInOrder) {
  TlsServer server(*certs_, [](const RawRequest&) { return CannedResponse{200, {}, kFullIssue}; });
  // The e-mail holds a colon and the token blanks: both go exactly as typed.
  auto issue = fetch(server, "a:b@acme.com", " tok en ");
  ASSERT_TRUE(issue) << issue.error();
  EXPECT_EQ(*issue, kFullRecord);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RawRequest& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/rest/api/3/issue/ABC-7?fields=summary,status,issuetype,parent,updated,subtasks,assignee");
  EXPECT_EQ(r.header("Host"), "acme.atlassian.net");
  EXPECT_EQ(r.header("Accept"), "application/json");
  // Basic credentials are joined by a colon and then encoded. Nothing is trimmed or escaped, so
  // the blanks around the token must still be there.
  EXPECT_EQ(r.header("Authorization"), "Basic " + encode_base64("a:b@acme.com: tok en "));
  EXPECT_EQ(r.body, "");
}

TEST_F(JiraFetch, AnswersThatAreNotAnIssueFailWithTheirText) {
  const std::string invalid(kInvalidResponse);
  // One byte over the limit. It consists of blanks only, so if it were read in full it would fail
  // as invalid JSON, with a different text from the expected kTooBig.
  const std::string big(kMaxResponse + 1, ' ');
  // Exactly at the limit still counts as read.
  std::string at_limit = R"({"fields":{"summary":"x"}})";
  // Blanks after a JSON value are allowed, so the padding brings the body to exactly kMaxResponse
  // bytes and leaves it valid.
  at_limit += std::string(kMaxResponse - at_limit.size(), ' ');
  // An empty expected text means that the fetch must succeed. The 204 passes the status check and
  // fails only because an empty body is no issue, while the oversized error page reports its
  // status and not its size.
  struct Case {
    const char* what;
    CannedResponse response;
    std::string expected;
  } cases[] = {
      {"empty object", {200, {}, "{}"}, invalid},
      {"array", {200, {}, "[]"}, invalid},
      {"null", {200, {}, "null"}, invalid},
      {"a text", {200, {}, R"("fields")"}, invalid},
      {"fields not an object", {200, {}, R"({"fields":[1]})"}, invalid},
      {"html", {200, {{"Content-Type", "text/html"}}, "<html><body>Log in</body></html>"}, invalid},
      {"401", {401, {}, R"({"errorMessages":["no"]})"}, std::string(kRequestFailed) + kApi + ": status code 401"},
      {"redirect", {302, {{"Location", "https://acme.atlassian.net/login"}}, ""},
       std::string(kRequestFailed) + kApi + ": status code 302"},
      {"204 with no body", {204, {}, ""}, invalid},
      {"oversize", {200, {}, big}, std::string(kTooBig)},
      {"oversize error page", {500, {}, big}, std::string(kRequestFailed) + kApi + ": status code 500"},
      {"at the limit", {200, {}, at_limit}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case keeps the request count below at one per case. The handler refers
    // to c, which outlives the server.
    TlsServer server(*certs_, [&](const RawRequest&) { return c.response; });
    auto result = fetch(server);
    if (c.expected.empty()) {
      ASSERT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result) << *result;
      EXPECT_EQ(result.error(), c.expected);
    }
    EXPECT_EQ(server.requests().size(), 1u);  // a redirect is never followed
  }
}

TEST_F(JiraFetch, StalledServerFailsWithinTheTimeLimit) {
  TlsServer server(*certs_, [](const RawRequest&) { return CannedResponse{.stall = true}; });
  const auto started = std::chrono::steady_clock::now();
  auto result = fetch(server);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with(kRequestFailed)) << result.error();
  // The lower bound shows that the call really waited and did not fail at once for another reason.
  // Both bounds lie around the five seconds that the command test below finds in total_timeout,
  // with more room above for a slow machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(6500));
}

TEST_F(JiraFetch, UntrustedCertificateIsARequestFailure) {
  TlsServer server(*certs_, [](const RawRequest&) { return CannedResponse{200, {}, kFullIssue}; });
  // The client is built by hand here and not by client_for, but its route still leads to the
  // running server.
  auto client = platform::make_test_http_client({"", {server.route("acme.atlassian.net")}});
  auto result = fetch_issue(client.get(), kIssueUrl, "me@acme.com", "token");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with(kRequestFailed)) << result.error();
  // The handshake fails before any HTTP is sent, so the credentials never leave the client.
  EXPECT_TRUE(server.requests().empty());
}

// Each field is judged on its own: a wrong type empties that field and does not fail the record.
// In the second case the parent's key is a number and becomes null, while the parent's summary "P"
// is kept. Missing texts become empty strings, but parent and assignee fields become null, and
// subtasks that are not an array count as 0.
TEST(JiraIssueReader, FieldsOfOtherTypesCountAsAbsent) {
  struct Case {
    std::string body;
    std::string record;
  } cases[] = {
      {R"({"fields":{}})",
       R"({"key":"K-1","summary":"","status":"","source":"api","issue_type":"","issue_icon_url":"",)"
       R"("parent_key":null,"parent_summary":null,"updated":"","subtask_count":0,"assignee_name":null,)"
       R"("assignee_avatar_url":null})"},
      {R"({"fields":{"summary":5,"status":"Done","issuetype":{"name":null,"iconUrl":7},)"
       R"("parent":{"key":1,"fields":{"summary":"P"}},"updated":false,"subtasks":{"a":1},)"
       R"("assignee":{"displayName":"Ann","avatarUrls":[]}}})",
       R"({"key":"K-1","summary":"","status":"","source":"api","issue_type":"","issue_icon_url":"",)"
       R"("parent_key":null,"parent_summary":"P","updated":"","subtask_count":0,"assignee_name":"Ann",)"
       R"("assignee_avatar_url":null})"},
      // Bytes that are not UTF-8 arrive as the replacement character.
      {"{\"fields\":{\"summary\":\"a\xff" "b\",\"subtasks\":[]}}",
       "{\"key\":\"K-1\",\"summary\":\"a\xef\xbf\xbd" "b\",\"status\":\"\",\"source\":\"api\",\"issue_type\":\"\","
       "\"issue_icon_url\":\"\",\"parent_key\":null,\"parent_summary\":null,\"updated\":\"\","
       "\"subtask_count\":0,\"assignee_name\":null,\"assignee_avatar_url\":null}"},
  };
  // In the third case the byte ff becomes ef bf bd. Its literals are split before the b because a
  // hex escape would otherwise take the b as another digit.
  for (const auto& c : cases) {
    auto record = read_issue("K-1", c.body);
    ASSERT_TRUE(record) << c.body;
    EXPECT_EQ(*record, c.record);
  }
  // Very deep nesting must end in the ordinary error and not exhaust the stack.
  EXPECT_EQ(read_issue("K-1", std::string(100000, '[')).error(), kInvalidResponse);
  // 256 levels in all are read; one more is refused before the body is parsed.
  auto nested = [](std::size_t levels) {
    // The two objects around x count as levels, so nested(256) holds 254 arrays and nested(257)
    // holds 255. levels must be at least 3: with 2 there is no value for x, and below that the
    // unsigned subtraction wraps.
    return R"({"fields":{"x":)" + std::string(levels - 2, '[') + std::string(levels - 2, ']') + "}}";
  };
  EXPECT_TRUE(read_issue("K-1", nested(256)));
  EXPECT_EQ(read_issue("K-1", nested(257)).error(), kInvalidResponse);
  // The object is complete and valid, but the whole body has to be one JSON value.
  EXPECT_EQ(read_issue("K-1", R"({"fields":{}} trailing)").error(), kInvalidResponse);
  // A NUL byte does not end the answer early, so what follows it still counts.
  EXPECT_EQ(read_issue("K-1", std::string(R"({"fields":{}})") + '\0' + "junk").error(), kInvalidResponse);
}

// Calls the command as the page would, by name and with JSON arguments. Each faulty call must be
// answered from its arguments alone, and only the last, correct call may reach the HTTP service.
TEST(JiraCommand, ChecksComeBeforeAnyRequest) {
  test::FakeHost host;
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"url", "http://acme.atlassian.net/browse/A-1"}, {"email", "e"}, {"apiToken", "t"}}, std::string(kHttpsOnly)},
      {{{"url", kIssueUrl}}, std::string(kNoCredentials)},
      {{{"url", kIssueUrl}, {"email", nullptr}, {"apiToken", "t"}}, std::string(kNoCredentials)},
      {{{"url", kIssueUrl}, {"email", "e"}, {"apiToken", ""}}, std::string(kNoCredentials)},
      // Blanks in the Unicode sense: a space, a tab, a no-break and an ideographic space.
      {{{"url", kIssueUrl}, {"email", "e"}, {"apiToken", " \t\u00a0\u3000"}}, std::string(kNoCredentials)},
      // Allowed by the URL rules, but credentials only go to plain DNS names.
      {{{"url", "https://a_b.atlassian.net/browse/A-1"}, {"email", "e"}, {"apiToken", "t"}},
       std::string(kInvalidAddress)},
      {{{"url", 5}}, "invalid args `url` for command `fetch_jira_issue`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto reply = host.call("fetch_jira_issue", c.args);
    ASSERT_FALSE(reply) << c.args.dump();
    EXPECT_EQ(reply.error(), c.error) << c.args.dump();
  }
  // Checked once after the loop, so it covers all the refused calls together.
  EXPECT_TRUE(host.http.requests().empty());

  // Set only now, when a request is expected. It checks the limits the command puts on the
  // request: https only, no redirects, five seconds in all, and a body of at most kMaxResponse
  // bytes.
  host.http.answer = [](const platform::HttpRequest& r) -> platform::HttpResult {
    EXPECT_TRUE(r.https_only);
    EXPECT_EQ(r.max_redirects, 0);
    EXPECT_EQ(r.total_timeout, std::chrono::seconds(5));
    EXPECT_EQ(r.max_body, kMaxResponse);
    return platform::HttpResponse{200, "application/json", {}, kFullIssue};
  };
  auto reply = host.call("fetch_jira_issue", {{"url", kIssueUrl}, {"email", "e"}, {"apiToken", "t"}});
  ASSERT_TRUE(reply) << reply.error();
  // The reply is a JSON string that contains the record's text, not a JSON object, so the caller
  // has to parse it once more.
  EXPECT_EQ(*reply, Json(kFullRecord));
}

}  // namespace
}  // namespace oxle::jira
