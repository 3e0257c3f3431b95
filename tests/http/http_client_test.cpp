/*
 * Runs the HTTP client against a TLS server that each test starts for itself, and checks both ends
 * of the exchange. The handler given to the server builds the answer, client_for returns a client
 * that reaches that server as api.example.com, and server.requests() holds what arrived. One set
 * of certificates serves the whole suite. The last test starts no server, because its requests
 * must be refused for what they contain.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include "support/tls_server.h"

namespace oxle::platform {
namespace {

using test::CannedResponse;
using test::RawRequest;

// The certificates are static because gtest calls SetUpTestSuite once, before any fixture object
// exists. The suite owns the raw pointer and frees it after the last test, when the servers, being
// locals of the tests, are already gone.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    http_global_init();
    certs_ = new test::TestCertificates({"api.example.com"});
  }
  static void TearDownTestSuite() { delete certs_; }
  static test::TestCertificates* certs_;
};
test::TestCertificates* HttpClientTest::certs_ = nullptr;

TEST_F(HttpClientTest, PostSendsItsBodyAndHeadersAndGivesTheAnswer) {
  test::TlsServer server(*certs_, [](const RawRequest& r) {
    return CannedResponse{201, {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Echo", r.body}}, "made"};
  });
  auto client = server.client_for({"api.example.com"});
  HttpRequest request;
  request.method = "POST";
  request.url = "https://api.example.com/items?x=1";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"a":1})";
  auto answer = client->send(request);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->content_type, "text/plain; charset=utf-8");
  // The server sent this name as X-Echo, so the lookup must not depend on case.
  EXPECT_EQ(answer->header("x-echo"), R"({"a":1})");
  EXPECT_EQ(answer->body, "made");
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/items?x=1");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.body, R"({"a":1})");
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAllowed) {
  test::TlsServer server(*certs_, [](const RawRequest& r) {
    if (r.target == "/old") return CannedResponse{301, {{"Location", "https://api.example.com/new"}}, ""};
    return CannedResponse{200, {}, "new"};
  });
  auto client = server.client_for({"api.example.com"});
  HttpRequest request;
  request.url = "https://api.example.com/old";
  auto kept = client->send(request);
  ASSERT_TRUE(kept);
  // With max_redirects left at its default, the 301 itself is the answer and not an error.
  EXPECT_EQ(kept->status, 301);
  EXPECT_EQ(kept->header("Location"), "https://api.example.com/new");

  request.max_redirects = 2;
  auto followed = client->send(request);
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "new");
  EXPECT_EQ(followed->header("Location"), std::nullopt);  // the last answer's headers only
}

TEST_F(HttpClientTest, ChunksStreamWithProgressAndCanStop) {
  const std::string body(300000, 'x');
  test::TlsServer server(*certs_, [&](const RawRequest&) { return CannedResponse{200, {}, body}; });
  auto client = server.client_for({"api.example.com"});
  HttpRequest request;
  request.url = "https://api.example.com/file";
  request.keep_body = false;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
  request.on_chunk = [&](std::string_view chunk, std::uint64_t received, std::optional<std::uint64_t> t) {
    // The count already includes the current chunk: after chunks of 100 and 50 bytes, received is
    // 150.
    EXPECT_EQ(received, last + chunk.size());
    last = received;
    total = t;
    return true;
  };
  auto answer = client->send(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(last, body.size());
  EXPECT_EQ(total, body.size());
  EXPECT_TRUE(answer->body.empty());

  request.on_chunk = [](std::string_view, std::uint64_t, std::optional<std::uint64_t>) { return false; };
  // A callback that returns false turns the call into an error. The status is still known, since
  // it arrives ahead of the body.
  auto stopped = client->send(request);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, HttpError::Kind::Cancelled);
  EXPECT_EQ(stopped.error().status, 200);
}

TEST_F(HttpClientTest, RefusesWhatTheCallDoesNotAllow) {
  auto client = make_test_http_client({});
  // The NUL case passes its length, 30, for 23 bytes of address, the NUL and 6 bytes after it.
  // Without the length the string would stop at the NUL and look like an ordinary address.
  struct Case {
    HttpRequest request;
    HttpError::Kind kind;
  } cases[] = {
      {{.url = "http://127.0.0.1:9/"}, HttpError::Kind::Refused},  // https only
      {{.url = "https://api.example.com/\n"}, HttpError::Kind::Refused},
      {{.url = std::string("https://api.example.com\0.evil/", 30)}, HttpError::Kind::Refused},
      {{.url = "https://api.example.com/", .headers = {{"X-A", "1\r\nX-B: 2"}}}, HttpError::Kind::Refused},
      {{.url = "https://api.example.com/", .headers = {{"X A", "1"}}}, HttpError::Kind::Refused},
  };
  for (const auto& c : cases) {
    auto answer = client->send(c.request);
    ASSERT_FALSE(answer) << c.request.url;
    EXPECT_EQ(answer.error().kind, c.kind) << c.request.url << ": " << answer.error().message;
  }
}

}  // namespace
}  // namespace oxle::platform
