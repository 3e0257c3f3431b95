// The updater against a local HTTPS release feed that speaks the feed's answers, with packages
// signed by the minisign tool.
#include "updates/feed_updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "install_fixture.h"
#include "support/fake_services.h"
#include "support/tls_server.h"
#include "support/update_fixtures.h"

namespace oxle::updates {
namespace {

using test::Bytes;
using test::CannedResponse;
using test::RawRequest;
using test::TlsServer;

// The certificates, the endpoint, the package address and the client all use this name, so they
// have to change together.
constexpr const char* kHost = "updates.oxle.test";
const std::string kPackageUrl = std::string("https://") + kHost + "/packages/oxle-0.6.0.tar.gz";

// Gives only the address and signature, without a version, so it fits as an entry inside the
// feed's platforms object.
std::string feed_entry(const std::string& signature, const std::string& url = kPackageUrl) {
  return Json{{"url", url}, {"signature", signature}}.dump();
}

// Joins a per-user install on disk, a local TLS server and an updater set up to talk to it. The
// certificates and the signing key are made once for the suite and only read by the tests; the
// settings, host, server and client are fresh for every test. Tests change the settings before
// they build the updater that should use them.
class FeedUpdaterTest : public test::InstallTest {
 protected:
  static void SetUpTestSuite() {
    platform::http_global_init();
    certs_ = new test::TestCertificates({kHost});
    signer_ = new test::TestSigner();
  }
  static void TearDownTestSuite() {
    delete certs_;
    delete signer_;
  }

  // GoogleTest runs SetUpTestSuite before it constructs a fixture, so signer_ already exists here.
  // The current version has to agree with the 0.5.0 folder that the base class lays out.
  FeedUpdaterTest() {
    settings.endpoint = std::string("https://") + kHost + std::string(kFeedPath);
    settings.public_key = signer_->public_key_base64();
    settings.target.current_version = "0.5.0";
  }

  // Serves `handler` and builds an updater that reaches it.
  std::unique_ptr<Updater> updater_for(TlsServer::Handler handler) {
    server = std::make_unique<TlsServer>(*certs_, std::move(handler));
    client = server->client_for({kHost});
    // This is a plain pointer into client, so it has to be set again whenever the client is
    // replaced. Calling updater_for a second time also ends the earlier server.
    host.services.http = client.get();
    // The callback looks at the install folder when it is called, not now, so a test can change
    // the files after the updater is built.
    auto made = make_feed_updater(settings, host.services, [this] { return classify(); });
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
  }

  // The version goes only into the trusted comment and is not compared with the data, which lets a
  // test sign a package under a wrong version.
  std::string sign(const Bytes& data, const std::string& version = "0.6.0") {
    return signer_->sign(data, "timestamp:1\tfile:oxle-" + version + ".tar.gz\tversion:" + version);
  }

  static test::TestCertificates* certs_;
  static test::TestSigner* signer_;
  UpdaterSettings settings;
  test::FakeHost host;
  std::unique_ptr<TlsServer> server;
  std::unique_ptr<platform::HttpClient> client;
};
test::TestCertificates* FeedUpdaterTest::certs_ = nullptr;
test::TestSigner* FeedUpdaterTest::signer_ = nullptr;

TEST_F(FeedUpdaterTest, TheFeedIsAskedForThisSystemAndItsAnswersRead) {
  const std::string top =
      R"({"version":"0.6.0","notes":"New","url":")" + kPackageUrl + R"(","signature":"c2ln"})";
  const std::string nested =
      R"({"version":"0.7.0","platforms":{"linux-x86_64-tar":)" + feed_entry("c2ln") + "}}";
  // version and error both empty means that the feed was read and offers nothing newer.
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> version;  // the release found
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {204, "", std::nullopt, std::nullopt},
      {200, top, "0.6.0", std::nullopt},
      {200, nested, "0.7.0", std::nullopt},
      {200, R"({"version":"0.4.0","url":")" + kPackageUrl + R"(","signature":"c2ln"})",
       std::nullopt, std::nullopt},
      {500, "down", std::nullopt,
       "The update server answered with status: 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto updater = updater_for([&](const RawRequest&) {
      return CannedResponse{c.status, {}, c.body};
    });
    const auto found = updater->check();
    if (c.error) {
      EXPECT_EQ(found, std::unexpected(*c.error));
      continue;
    }
    ASSERT_TRUE(found) << found.error();
    // Reduces the release to its version, so that no update and a found update compare against the
    // same optional field.
    EXPECT_EQ(*found ? std::optional((*found)->version) : std::nullopt, c.version);
    const auto requests = server->requests();
    // Each case has a new server, so the count starts at zero: one check sends exactly one
    // request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/v1/products/oxle/updates/user-test/linux/x86_64/0.5.0");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
  }
}

TEST_F(FeedUpdaterTest, AnAnswerThatIsTooBigOrAServerThatIsNotTrustedFails) {
  // The body is 1000 spaces against a cap of 100 bytes. The error must be about the size, which
  // shows that the cap applies before the text is parsed as JSON.
  settings.max_feed_bytes = 100;
  auto updater = updater_for([](const RawRequest&) {
    return CannedResponse{200, {}, std::string(1000, ' ')};
  });
  EXPECT_EQ(updater->check(),
            std::unexpected(std::string(
                "Could not reach the update server: The update feed's answer is too big.")));

  // The system's authorities do not know the test authority.
  host.services.http = &platform::system_http_client();
  // The server started above is still running. It is addressed by IP and port, because the system
  // client has no mapping for the test host name.
  settings.endpoint = "https://127.0.0.1:" + std::to_string(server->port()) + "/feed";
  auto untrusted = make_feed_updater(settings, host.services, [this] { return classify(); });
  const auto refused = (*untrusted)->check();
  ASSERT_FALSE(refused);
  // Only the beginning is compared, since the rest is the HTTP client's own description of the
  // failure.
  EXPECT_TRUE(refused.error().starts_with("Could not reach the update server: "))
      << refused.error();
}

TEST_F(FeedUpdaterTest, BuildsWithoutAUsableReleaseKeyHaveNoUpdater) {
  // An empty key and a non-empty but unusable one end in the same error when the updater is built,
  // before any request is made.
  for (const std::string key : {"", "bm90IGEga2V5"}) {
    settings.public_key = key;
    EXPECT_EQ(make_feed_updater(settings, host.services, [this] { return classify(); }),
              std::unexpected(std::string(
                  "The release key of this build is not a valid minisign public key.")));
  }
  // And the copy itself says so, whatever its layout.
  settings.public_key = "";
  // Unlike make_feed_updater, make_updates still returns an object without a key; that object
  // reports itself as unsupported and answers check with the advice text. The empty key makes the
  // callback pass false to classify.
  const auto updates =
      make_updates(settings, [this] { return classify(settings.public_key.size() > 0); });
  EXPECT_FALSE(updates->supported());
  EXPECT_EQ(updates->check(host.services).error(), how_updated_text({CopyKind::NoReleaseKey}));
}

TEST_F(FeedUpdaterTest, DownloadsReportEveryChunkAndVerifyWhatArrived) {
  // Large enough to arrive in several pieces. The fixed seed gives the same bytes on every run, so
  // a failure can be repeated.
  Bytes package(300'000);
  std::mt19937 random(7);
  for (auto& b : package) b = static_cast<std::uint8_t>(random());
  const std::string body(package.begin(), package.end());
  const Release release{"0.6.0", std::nullopt, kPackageUrl, sign(package)};

  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "with Content-Length" : "without Content-Length");
    auto updater = updater_for([&](const RawRequest&) {
      CannedResponse r{200, {{"Content-Type", "application/octet-stream"}}, body};
      // Leaves out Content-Length, so the client cannot know the total in advance.
      r.no_length = !announced;
      return r;
    });
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    const auto bytes = updater->download(
        release,
        [&](std::size_t n, std::optional<std::uint64_t> total) { chunks.emplace_back(n, total); });
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, package);
    // More than two reports show that progress is passed on while data arrives, not once at the
    // end.
    EXPECT_GT(chunks.size(), 2u);
    std::size_t sum = 0;
    for (const auto& [n, total] : chunks) {
      sum += n;
      // The total comes only from the server's announcement; without one it stays empty.
      EXPECT_EQ(total, announced ? std::optional<std::uint64_t>(package.size()) : std::nullopt);
    }
    // The callback receives the size of each piece, not a running total, so the pieces must add up
    // to the whole package.
    EXPECT_EQ(sum, package.size());
    EXPECT_EQ(server->requests().at(0).header("Accept"), "application/octet-stream");
  }
}

TEST_F(FeedUpdaterTest, DownloadFailures) {
  const Bytes package = test::tar_gz(test::program_entries("0.6.0"));
  const std::string body(package.begin(), package.end());
  struct Case {
    std::string name;
    CannedResponse response;
    std::string signature;
    std::string error;
  };
  // Half of the body is sent while the full length is announced, so the download has to fail as a
  // transfer error before any signature check.
  CannedResponse truncated{200, {}, body.substr(0, body.size() / 2)};
  truncated.announced_length = body.size();
  // Each signature here is a valid one over package. What fails is the transfer, the version named
  // in the trusted comment, or the served body, which has one extra byte. The last case starts at
  // an https address and is redirected to plain http, which must end the download.
  const std::vector<Case> cases = {
      {"not found",
       {404, {}, "missing"},
       sign(package),
       "Download request failed with status: 404 Not Found"},
      {"cut off", truncated, sign(package), "The update could not be downloaded: "},
      {"no version in the signed comment",
       {200, {}, body},
       signer_->sign(package, "timestamp:1\tfile:oxle.tar.gz"),
       "The update's signature does not name version 0.6.0."},
      {"another version in the signed comment",
       {200, {}, body},
       sign(package, "0.6.1"),
       "The update's signature does not name version 0.6.0."},
      {"signed other bytes",
       {200, {}, body + "x"},
       sign(package),
       "The update's signature does not match the downloaded package."},
      {"redirected to plain http",
       {302, {{"Location", "http://updates.oxle.test/p"}}, ""},
       sign(package),
       "The update could not be downloaded: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto updater = updater_for([&](const RawRequest&) { return c.response; });
    // A null progress callback is allowed and simply means that nobody is told.
    const auto bytes =
        updater->download(Release{"0.6.0", std::nullopt, kPackageUrl, c.signature}, nullptr);
    ASSERT_FALSE(bytes);
    // Compared by prefix because the two messages that end in a colon continue with the client's
    // own text.
    EXPECT_TRUE(bytes.error().starts_with(c.error)) << bytes.error();
  }
}

TEST_F(FeedUpdaterTest, RedirectsAreFollowedUpToFive) {
  const Bytes package = test::tar_gz(test::program_entries("0.6.0"));
  const Release release{"0.6.0", std::nullopt, kPackageUrl, sign(package)};
  // With 5 hops, the package address and /hop/1 to /hop/4 redirect and /hop/5 serves the package:
  // five redirects, which is the limit. With 6, /hop/5 redirects as well and the download has to
  // fail.
  for (int hops : {5, 6}) {
    SCOPED_TRACE(hops);
    auto updater = updater_for([&](const RawRequest& r) {
      // The package path counts as step 0; for /hop/3, dropping the first five characters leaves
      // 3.
      const int at = r.target == "/packages/oxle-0.6.0.tar.gz" ? 0 : std::stoi(r.target.substr(5));
      if (at < hops)
        return CannedResponse{
            302, {{"Location", "https://updates.oxle.test/hop/" + std::to_string(at + 1)}}, ""};
      return CannedResponse{200, {}, std::string(package.begin(), package.end())};
    });
    const auto bytes = updater->download(release, nullptr);
    EXPECT_EQ(bytes.has_value(), hops == 5) << (bytes ? "" : bytes.error());
  }
}

TEST_F(FeedUpdaterTest, AStalledDownloadEndsAndAnOversizedOneIsCut) {
  // A transfer slower than 1 byte per second for 1 second is given up, which keeps the stalled
  // case short.
  settings.low_speed_bytes = 1;
  settings.low_speed_time = std::chrono::seconds(1);
  auto updater = updater_for([](const RawRequest&) { return CannedResponse{.stall = true}; });
  const auto started = std::chrono::steady_clock::now();
  const auto bytes = updater->download(Release{"0.6.0", std::nullopt, kPackageUrl, "x"}, nullptr);
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().starts_with("The update could not be downloaded: ")) << bytes.error();
  // The limit is far above the one-second setting to leave room for a slow machine, yet still
  // catches a download that hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // The size cap holds while the bytes arrive, whatever the server announced.
  settings.max_package_bytes = 1u << 20;
  for (bool announced : {true, false}) {
    updater = updater_for([&](const RawRequest&) {
      CannedResponse r{200, {}, std::string(3u << 19, 'x')};
      r.no_length = !announced;
      return r;
    });
    EXPECT_EQ(updater->download(Release{"0.6.0", std::nullopt, kPackageUrl, "x"}, nullptr),
              std::unexpected(std::string("The update package is larger than 1 MiB.")));
  }
}

TEST_F(FeedUpdaterTest, InstallSwitchesRestartsByTheStablePathAndEndsTheProcess) {
  auto updater = updater_for([](const RawRequest&) { return CannedResponse{204}; });
  const Bytes package = test::tar_gz(test::program_entries("0.6.0"));
  // The signature is empty because download is the step that checks it; install expects bytes that
  // have already passed that check.
  const Release release{"0.6.0", std::nullopt, kPackageUrl, ""};
  ASSERT_TRUE(updater->install(release, package));
  EXPECT_EQ(current_target(), "0.6.0");
  // The new version is started through the current link, not through its own 0.6.0 folder, so the
  // same path stays right after later updates.
  EXPECT_EQ(host.launcher.spawned,
            (std::vector<std::vector<std::string>>{{(root / "current/oxle").string()}}));
  // The fake host records the exit code instead of ending the process, which lets the test go on
  // and look at the result.
  EXPECT_EQ(host.process_exit.codes, std::vector<int>{0});
  EXPECT_TRUE(std::filesystem::exists(running / "oxle"));  // kept until the new one has started
}

TEST_F(FeedUpdaterTest, AnInstallThatCannotProceedLeavesTheRunningVersionCurrent) {
  auto updater = updater_for([](const RawRequest&) { return CannedResponse{204}; });
  const Bytes package = test::tar_gz(test::program_entries("0.6.0"));

  // Makes the fake launcher refuse to start the new program. Afterwards current must name 0.5.0
  // and the running process must not have been told to exit, or the user would be left without a
  // program.
  host.launcher.fail_with = "Permission denied (os error 13)";
  EXPECT_EQ(updater->install(Release{"0.6.0", std::nullopt, kPackageUrl, ""}, package),
            std::unexpected(std::string(
                "The new version could not be started: Permission denied (os error 13)")));
  EXPECT_EQ(current_target(), "0.5.0");
  EXPECT_TRUE(host.process_exit.codes.empty());
  // Cleared so that the refusals below cannot come from the launcher.
  host.launcher.fail_with.reset();

  // Reinstalling the same version is refused too, even though the feed reader would normally have
  // filtered it out earlier.
  EXPECT_EQ(
      updater->install(Release{"0.5.0", std::nullopt, kPackageUrl, ""},
                       test::tar_gz(test::program_entries("0.5.0"))),
      std::unexpected(std::string("Version 0.5.0 is not newer than the running version 0.5.0.")));
  // The marker is removed after the updater was built, so this passes only if install classifies
  // the copy again at that moment.
  std::filesystem::remove(running / "Oxle.self-update");
  EXPECT_EQ(updater->install(Release{"0.6.0", std::nullopt, kPackageUrl, ""}, package),
            std::unexpected(how_updated_text({CopyKind::Other})));
  EXPECT_EQ(current_target(), "0.5.0");
  // Covers all three attempts: the failed start is not recorded as spawned, and the two refusals
  // never reach a successful launch.
  EXPECT_TRUE(host.launcher.spawned.empty());
}

}  // namespace
}  // namespace oxle::updates
