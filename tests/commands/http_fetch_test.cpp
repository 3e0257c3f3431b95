/*
 * Exercises the fetch command in three stages: the address rule by itself, then decoding, sending
 * and replying against a fake client, and last the whole path against a local TLS server. Plugin
 * ties the fake services, a FetchHost and an IpcRouter together, and its fetch sends arguments
 * through router.handle. FetchHost supplies the HTTP client and runs the blocking job inline, so
 * the reply is there when handle returns. The fake client records each request and answers with a
 * function the test sets. HttpFetchServer passes in a client made by the TLS server instead, after
 * its suite setup has initialised HTTP and made the certificates.
 */
#include "commands/http_fetch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/app_config.h"
#include "commands/framework_commands.h"
#include "commands/ipc_router.h"
#include "support/fake_services.h"
#include "support/tls_server.h"

namespace oxle {
namespace {

using test::CannedResponse;
using test::RawRequest;
using test::TlsServer;

constexpr std::string_view kDomain = "bamboohr.com";
constexpr std::string_view kKey = "Basic c2VjcmV0LWtleTp4";  // "secret-key:x"

// A host with nothing but the HTTP plug-in; its requests run at once on the calling thread.
class FetchHost : public framework::FrameworkHost {
 public:
  // Borrowed, not owned: Plugin's constructor points it at the fake client in its services or at
  // the one a test hands in, which must outlive the calls.
  platform::HttpClient* client = nullptr;
  bool plugin = true;
  // Lets a test tell a request refused before the hand-over to the blocking pool (0) from one that
  // got there (1).
  int blocking_jobs = 0;

  void listen(const std::string&) override {}
  void unlisten(const std::string&) override {}
  void emit(const std::string&, const Json&) override {}
  std::string app_version() override { return ""; }
  std::string app_name() override { return ""; }
  std::string app_identifier() override { return ""; }
  void destroy_window() override {}
  void start_dragging() override {}
  void minimize() override {}
  bool is_focused() override { return false; }
  bool is_minimized() override { return false; }
  double scale_factor() override { return 1; }
  bool has_process_plugin() override { return false; }
  void exit(int) override {}
  void restart() override {}
  bool has_shell_plugin() override { return false; }
  std::expected<void, std::string> open_address(const std::string&) override { return {}; }
  bool has_http_plugin() override { return plugin; }
  // The router takes its scope from here, not from kDomain; the expected error sentences name
  // bamboohr.com, so both constants have to agree.
  std::string_view http_scope() override { return config::kHttpScopeDomain; }
  platform::HttpClient* http_client() override { return client; }
  // The job finishes before this returns. Plugin::fetch relies on that, because it reads the
  // answer right after router.handle.
  void run_blocking(std::function<void()> job) override {
    ++blocking_jobs;
    job();
  }
};

// The router is built from services and &host, so both are declared before it: members are
// initialised in this order and destroyed in reverse.
struct Plugin {
  test::FakeHost services;
  FetchHost host;
  IpcRouter router{services.registry, services.services,           services.executor, &host,
                   nullptr,           config::main_window_may_call};

  // The client is set after the router was built. That works because the router holds the host's
  // address and the host hands out the pointer only when http_client is called.
  explicit Plugin(platform::HttpClient* client = nullptr) {
    host.client = client ? client : &services.http;
  }

  // The callback writes to a local by reference, so the reply has to come before handle returns.
  // If none comes, the caller gets an error reply with a recognisable text instead of reading an
  // empty optional.
  Reply fetch(const Json& args) {
    std::optional<Reply> answer;
    router.handle(framework::cmd::kHttpFetch, args, [&](Reply r) { answer = std::move(r); });
    return answer ? std::move(*answer) : fail("<no answer>");
  }
};

Json get(std::string url, Json headers = Json::object()) {
  return {{"method", "GET"}, {"url", std::move(url)}, {"headers", std::move(headers)}};
}

// The decoded bytes are fewer than the text, so a buffer of the text's size is enough and is cut
// to the real length afterwards. No characters to ignore are given, so a line break or space in
// the text makes decoding fail. The check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::string decode_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  out.resize(length);
  return out;
}

TEST(HttpFetchScope, OnlyHttpsOnPort443OfTheDomainAndItsSubdomains) {
  const std::string outside =
      "Only https addresses of bamboohr.com and its subdomains on port 443 can be fetched.";
  const std::string invalid(framework::kFetchInvalidAddress);
  struct Case {
    const char* url;
    std::string expected;  // the address sent, or the error
  };
  // Accepted addresses come back in normal form: in the second case scheme and host turn to lower
  // case, :443 and #top go, and ?x=1 stays; an empty path becomes "/", also in front of a query.
  // Well-formed addresses with another scheme, port or host, or with user information, get the
  // scope sentence. A shared ending is not enough: evilbamboohr.com has no dot before the domain.
  // Malformed ones, such as those with a backslash, a space, a raw non-ASCII byte or an empty host
  // label, get the other text.
  const Case cases[] = {
      {"https://acme.bamboohr.com/api/gateway.php/acme/v1/employees/directory",
       "https://acme.bamboohr.com/api/gateway.php/acme/v1/employees/directory"},
      {"HTTPS://Images.BambooHR.com:443/photos/1.jpg?x=1#top",
       "https://images.bamboohr.com/photos/1.jpg?x=1"},
      {"https://bamboohr.com", "https://bamboohr.com/"},
      {"https://a.b.bamboohr.com?q", "https://a.b.bamboohr.com/?q"},
      {"http://acme.bamboohr.com/", outside},
      {"https://acme.bamboohr.com:8443/", outside},
      {"https://user:pw@acme.bamboohr.com/", outside},
      {"https://acme.bamboohr.com@evil.example/", outside},
      {"https://evilbamboohr.com/", outside},
      {"https://bamboohr.com.evil.example/", outside},
      {"https://acme.bamboohr.com./", outside},
      {"https://[::1]/", outside},
      {"https://127.0.0.1/", outside},
      {"file:///etc/passwd", outside},
      {"https://acme.bamboohr.com\\@evil.example/", invalid},
      {"https://acme.bamboohr.com/a b", invalid},
      {"https://acme.bamboohr.com/\xc3\xa9", invalid},
      {"https://acme.bamboohr.com:44x3/", invalid},
      {"https://a..bamboohr.com/", invalid},
      {"https:acme.bamboohr.com/", invalid},
      {"https://", invalid},
      {"", invalid},
  };
  for (const Case& c : cases) {
    auto result = framework::scoped_address(c.url, kDomain);
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.url;
  }
}

TEST(HttpFetchCommand, DecodesItsArgumentsAndRefusesWhatItMayNotSend) {
  struct Case {
    Json args;
    std::string expected;
  };
  const std::string url = "https://acme.bamboohr.com/x";
  // The first four cases fail in decoding and name the argument at fault; the others decode and
  // are refused for what they ask. The Authorization value with CR LF would add a second header
  // line to the request if it were sent; its error names the header but leaves out the value.
  const Case cases[] = {
      {Json::object(),
       "invalid args `method` for command `plugin:http|fetch`: command plugin:http|fetch missing "
       "required key method"},
      {{{"method", "GET"}, {"url", 5}},
       "invalid args `url` for command `plugin:http|fetch`: invalid type: integer `5`, expected a "
       "string"},
      {{{"method", "GET"}, {"url", url}, {"headers", Json::array()}},
       "invalid args `headers` for command `plugin:http|fetch`: invalid type: sequence, expected a "
       "map"},
      {get(url, {{"Authorization", 7}}),
       "invalid args `headers` for command `plugin:http|fetch`: invalid type: integer `7`, "
       "expected "
       "a string"},
      {get(url, {{"Host", "evil.example"}}), "The header Host cannot be set."},
      {get(url, {{"Bad Name", "x"}}), "A request header name is not valid."},
      {get(url, {{"Authorization", std::string(kKey) + "\r\nX-Injected: 1"}}),
       "The value of the header Authorization is not valid."},
      {{{"method", "TRACE"}, {"url", url}}, "The request method is not supported."},
      {get("http://acme.bamboohr.com/x"),
       "Only https addresses of bamboohr.com and its subdomains on port 443 can be fetched."},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the recorded requests and the job count start from nothing.
    Plugin plugin;
    auto answer = plugin.fetch(c.args);
    ASSERT_FALSE(answer) << c.args.dump();
    EXPECT_EQ(answer.error(), c.expected) << c.args.dump();
    // This is a piece of kKey, so finding it would mean that an error repeats the credential. The
    // case with the rejected Authorization value is the one that could.
    EXPECT_EQ(answer.error().find("c2VjcmV0"), std::string::npos);
    EXPECT_TRUE(plugin.services.http.requests().empty()) << c.args.dump();
    EXPECT_EQ(plugin.host.blocking_jobs, 0);
  }
}

TEST(HttpFetchCommand, SendsOnTheBlockingPoolWithNoRedirectAndAnswersTheBodyAsBase64) {
  Plugin plugin;
  // The length is passed because of the zero byte, where a plain literal would end. That byte and
  // 0xFF also show that the body passes through as bytes and not as text.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  plugin.services.http.answer = [&](const platform::HttpRequest&) {
    platform::HttpResponse r;
    r.status = 200;
    r.content_type = "image/png";
    r.headers = {{"content-length", "10"}};
    r.body = bytes;
    return r;
  };
  auto answer = plugin.fetch(get("https://images.bamboohr.com/p.png", {{"Authorization", kKey}}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], 200);
  EXPECT_EQ((*answer)["contentType"], "image/png");
  EXPECT_EQ((*answer)["length"], 10);
  EXPECT_EQ(decode_base64((*answer)["bodyBase64"].get<std::string>()), bytes);
  EXPECT_EQ(plugin.host.blocking_jobs, 1);

  const auto sent = plugin.services.http.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].url, "https://images.bamboohr.com/p.png");
  // Exactly the one header the page gave: the command adds none of its own to the request.
  ASSERT_EQ(sent[0].headers.size(), 1u);
  EXPECT_EQ(sent[0].headers[0].value, kKey);
  EXPECT_TRUE(sent[0].https_only);
  // A redirect could lead to an address that scoped_address never checked, so the client must not
  // follow one.
  EXPECT_EQ(sent[0].max_redirects, 0);
  EXPECT_EQ(sent[0].total_timeout, std::chrono::seconds(20));
  ASSERT_TRUE(sent[0].max_body_of_type);
  // Images have a cap of their own, 5 × 1,048,576 = 5,242,880 bytes; a type without one falls back
  // to max_body.
  EXPECT_EQ(sent[0].max_body_of_type("image/jpeg"), 5u << 20);
  EXPECT_EQ(sent[0].max_body_of_type("application/json"), sent[0].max_body);
}

TEST(HttpFetchCommand, FailuresAreFixedSentencesWithoutTheKey) {
  using Kind = platform::HttpError::Kind;
  const std::pair<Kind, std::string> cases[] = {
      {Kind::Timeout, "The request timed out."},
      {Kind::Connection, "The server could not be reached."},
      {Kind::BodyTooBig, "The answer is too big."},
      {Kind::Other, "The request failed."},
  };
  for (const auto& [kind, expected] : cases) {
    Plugin plugin;
    // A client that puts what it sent into its message must not carry it to the page.
    plugin.services.http.answer = [kind](const platform::HttpRequest& r) -> platform::HttpResult {
      // headers[0] exists because the fetch below always sends Authorization. The whole error is
      // compared afterwards, so even an appended message would fail the test.
      return std::unexpected(platform::HttpError{kind, r.url + " " + r.headers[0].value});
    };
    auto answer = plugin.fetch(get("https://acme.bamboohr.com/x", {{"Authorization", kKey}}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), expected);
  }

  // An image above the cap from a client that did not stop it.
  Plugin plugin;
  plugin.services.http.answer = [](const platform::HttpRequest&) {
    platform::HttpResponse r;
    r.status = 200;
    // The odd case shows that the image cap applies however the type is written.
    r.content_type = "IMAGE/jpeg";
    // One byte over the cap, 5,242,881. The client reports success here, so the command has to
    // compare the size itself after the client returns.
    r.body.assign((5u << 20) + 1, 'x');
    return r;
  };
  auto answer = plugin.fetch(get("https://images.bamboohr.com/big.jpg"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The answer is too big.");
}

TEST(HttpFetchCommand, ExistsOnlyOnceThePluginWasAdded) {
  Plugin plugin;
  // Switched off after the router was built, so the router must ask the host at the time of the
  // call. The answer is then the one for an unknown command, not a fetch error.
  plugin.host.plugin = false;
  auto answer = plugin.fetch(get("https://acme.bamboohr.com/x"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Command plugin:http|fetch not found");
}

// Runs the command against a TLS server in the test process. The certificates are made once for
// the suite and shared by its tests through a static pointer; each test starts its own server with
// them.
class HttpFetchServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::http_global_init();
    certs_ = new test::TestCertificates({"acme.bamboohr.com", "images.bamboohr.com"});
  }
  static void TearDownTestSuite() { delete certs_; }
  static test::TestCertificates* certs_;

  Reply fetch(TlsServer& server, const Json& args) {
    auto client = server.client_for({"acme.bamboohr.com", "images.bamboohr.com"});
    // Plugin only borrows the client, so the client is declared first and destroyed last. Every
    // call gets a new client and router, while the server goes on counting requests across calls.
    Plugin plugin(client.get());
    return plugin.fetch(args);
  }
};
test::TestCertificates* HttpFetchServer::certs_ = nullptr;

TEST_F(HttpFetchServer, AsksTheServerWithTheGivenHeadersAndReturnsAnyStatus) {
  const std::string directory = R"({"employees":[{"id":"7","firstName":"Kim"}]})";
  TlsServer server(*certs_, [&](const RawRequest& r) {
    // Status 200 is given only for the exact key, so a 200 in the reply also proves that the
    // header arrived unchanged.
    if (r.header("Authorization") != kKey) return CannedResponse{401, {}, R"({"error":"no"})"};
    return CannedResponse{200, {}, directory};
  });
  const std::string url = "https://acme.bamboohr.com/api/gateway.php/acme/v1/employees/directory";
  auto ok = fetch(server, get(url, {{"Authorization", kKey}, {"Accept", "application/json"}}));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["status"], 200);
  EXPECT_EQ((*ok)["contentType"], "application/json");
  EXPECT_EQ(decode_base64((*ok)["bodyBase64"].get<std::string>()), directory);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/api/gateway.php/acme/v1/employees/directory");
  EXPECT_EQ(server.requests()[0].header("Accept"), "application/json");

  // A refusal by the server is still a successful reply: the page gets the 401 as a status, and
  // errors are kept for requests that were not sent or not completed.
  auto refused = fetch(server, get(url, {{"Authorization", "Basic d3Jvbmc6eA=="}}));
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ((*refused)["status"], 401);
}

TEST_F(HttpFetchServer, FollowsNoRedirect) {
  TlsServer server(*certs_, [](const RawRequest&) {
    // The target is in the scope and among the names given to client_for, so a forbidden host
    // cannot be the reason why it is not followed.
    return CannedResponse{302, {{"Location", "https://images.bamboohr.com/elsewhere"}}, ""};
  });
  auto answer = fetch(server, get("https://acme.bamboohr.com/photo"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpFetchServer, StopsAnImageAboveFiveMebibytesWhileItArrives) {
  const std::string big((5u << 20) + 1, 'x');
  struct Case {
    const char* type;
    bool no_length;
    bool too_big;
  };
  // Without an announced length the first case can only be stopped by counting bytes as they come
  // in. The second announces its length. The third sends the same 5,242,881 bytes as JSON and
  // passes, because the cap is for images.
  const Case cases[] = {
      {"image/jpeg", true, true},
      {"image/png", false, true},
      {"application/json", true, false},
  };
  for (const Case& c : cases) {
    TlsServer server(*certs_, [&](const RawRequest&) {
      CannedResponse r{200, {{"Content-Type", c.type}}, big};
      r.no_length = c.no_length;
      return r;
    });
    auto answer = fetch(server, get("https://images.bamboohr.com/p"));
    if (c.too_big) {
      ASSERT_FALSE(answer) << c.type;
      EXPECT_EQ(answer.error(), "The answer is too big.");
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(decode_base64((*answer)["bodyBase64"].get<std::string>()).size(), big.size());
      // Null although the whole body arrived: the field stands for the length the server
      // announced, not for the number of bytes received.
      EXPECT_EQ((*answer)["length"], nullptr);
    }
  }
}

}  // namespace
}  // namespace oxle
