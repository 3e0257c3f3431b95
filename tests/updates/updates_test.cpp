/*
 * Drives Updates through its three steps with an updater that answers from a script. A check
 * stores the release it found, a download stores the package for that release, and an install
 * needs both and then empties them. The tests change the script between calls to make single steps
 * fail, and look at the next step's answer to learn what is still stored. One test calls back into
 * Updates from inside a running step, and the last one goes through the registered commands
 * instead of the methods.
 */
#include "updates/updates.h"

#include <gtest/gtest.h>

#include "support/fake_services.h"

namespace oxle::updates {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the fake updater answers; shared by every updater the factory builds.
struct Script {
  // When set, the factory fails before there is an updater to ask.
  std::optional<std::string> build_error;
  // The default is a check that succeeded and found no release, which is different from a failed
  // check.
  std::expected<std::optional<Release>, std::string> check = std::optional<Release>();
  // Each pair is the length of one chunk and the total if known. The lengths are not running sums:
  // 2 and then 1 make up the total of 3.
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks = {{2, 3}, {1, 3}};
  std::expected<Bytes, std::string> download = Bytes{1, 2, 3};
  // A default-made value means success, so installs work unless a test puts an error here.
  std::expected<void, std::string> install;
  std::function<void()> during;  // runs inside check and download, with the lock held
  std::vector<Bytes> installed;
};

// Holds a reference and not a copy, so a script changed later is seen by an updater already built,
// and the recorded packages outlive the updater.
class ScriptedUpdater : public Updater {
 public:
  explicit ScriptedUpdater(Script& s) : s_(s) {}
  std::expected<std::optional<Release>, std::string> check() override {
    if (s_.during) s_.during();
    return s_.check;
  }
  std::expected<Bytes, std::string> download(const Release&, const ChunkFn& on_chunk) override {
    // The chunks are reported even when the scripted download is an error, as the answer is only
    // returned afterwards.
    for (auto [length, total] : s_.chunks) on_chunk(length, total);
    if (s_.during) s_.during();
    return s_.download;
  }
  std::expected<void, std::string> install(const Release&,
                                           std::span<const std::uint8_t> bytes) override {
    // Only a successful install is recorded, so a scripted failure leaves the list as it was.
    if (s_.install) s_.installed.emplace_back(bytes.begin(), bytes.end());
    return s_.install;
  }

 private:
  Script& s_;
};

Release release(std::string version, std::optional<std::string> notes = "Notes") {
  return Release{std::move(version), std::move(notes), "https://h/p", "sig"};
}

// The two callbacks given to Updates read script and refusal through `this`. Both are declared
// before updates, so they are built before it and destroyed after it.
class UpdatesTest : public ::testing::Test {
 protected:
  UpdatesTest()
      : updates(
            [this](Services&) -> std::expected<std::unique_ptr<Updater>, std::string> {
              if (script.build_error) return std::unexpected(*script.build_error);
              return std::make_unique<ScriptedUpdater>(script);
            },
            [this] { return refusal; }) {}

  // The progress list is not cleared between calls, so a test that downloads twice sees the
  // reports of both.
  std::expected<void, std::string> download(const std::string& version) {
    return updates.download(host.services, version,
                            [this](const DownloadProgress& p) { progress.push_back(p); });
  }
  std::expected<void, std::string> install(const std::string& version) {
    return updates.install(host.services, version);
  }
  static std::expected<void, std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
  }

  test::FakeHost host;
  Script script;
  std::string refusal;
  Updates updates;
  std::vector<DownloadProgress> progress;
};

TEST_F(UpdatesTest, CheckDownloadInstallInOrder) {
  // The notes are longer than the limit on purpose: of 5000 characters, 4000 must remain.
  script.check = std::optional(release("0.6.0", std::string(5000, 'n')));
  const auto found = updates.check(host.services);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "0.6.0");
  EXPECT_EQ((*found)->notes->size(), 4000u);

  // A release is known but no package is stored, hence "download first". Asking for a version
  // other than the one found gives "check again" instead.
  EXPECT_EQ(install("0.6.0"), failure(kDownloadFirst));
  EXPECT_EQ(download("0.6.1"), failure(kCheckAgain));
  ASSERT_TRUE(download("0.6.0"));
  ASSERT_EQ(progress.size(), 2u);
  // The received count is the running sum of the chunk lengths: 2, then 2 + 1 = 3.
  EXPECT_EQ(to_json(progress[0]), Json::parse(R"({"received":2,"total":3})"));
  EXPECT_EQ(to_json(progress[1]), Json::parse(R"({"received":3,"total":3})"));

  // The refusal of a wrong version must not use up the stored package, since the next install
  // still succeeds.
  EXPECT_EQ(install("0.6.1"), failure(kCheckAgain));
  ASSERT_TRUE(install("0.6.0"));
  // Install was called three times so far and one package was recorded, so the two refused calls
  // never reached the updater.
  EXPECT_EQ(script.installed, std::vector<Bytes>{(Bytes{1, 2, 3})});
  // Both fields are empty after an install.
  EXPECT_EQ(install("0.6.0"), failure(kCheckAgain));
  EXPECT_EQ(download("0.6.0"), failure(kCheckAgain));
}

TEST_F(UpdatesTest, FailuresKeepWhatWasThereAndAFreshCheckDropsThePackage) {
  script.check = std::optional(release("0.6.0", std::nullopt));
  const auto found = updates.check(host.services);
  ASSERT_TRUE(found && *found);
  // Missing notes are sent as null and not left out, so the page always finds the key.
  EXPECT_EQ(to_json(**found), Json::parse(R"({"version":"0.6.0","notes":null})"));
  ASSERT_TRUE(download("0.6.0"));

  // A failed check, a failed build of the updater and a failed download change nothing.
  script.check = std::unexpected(std::string("network down"));
  EXPECT_EQ(updates.check(host.services), std::unexpected(std::string("network down")));
  script.build_error = "no updater";
  EXPECT_EQ(updates.check(host.services), std::unexpected(std::string("no updater")));
  script.build_error.reset();
  script.download =
      std::unexpected(std::string("The update's signature does not match the downloaded package."));
  EXPECT_EQ(download("0.6.0"),
            failure("The update's signature does not match the downloaded package."));
  // A failed install keeps both, so it can be tried again.
  script.install = std::unexpected(std::string("disk full"));
  // The error is the updater's own, which shows that the release and the first package were still
  // stored after the failures above.
  EXPECT_EQ(install("0.6.0"), failure("disk full"));
  script.install = {};
  ASSERT_TRUE(install("0.6.0"));

  // A check that finds a release drops an earlier package; one that finds none empties it all.
  script.check = std::optional(release("0.6.0"));
  script.download = Bytes{9};
  ASSERT_TRUE(updates.check(host.services));
  ASSERT_TRUE(download("0.6.0"));
  // Even a check that finds the same 0.6.0 again drops the package, so it has to be downloaded
  // anew.
  ASSERT_TRUE(updates.check(host.services));
  EXPECT_EQ(install("0.6.0"), failure(kDownloadFirst));
  script.check = std::optional<Release>();
  // Two levels: the outer value says that the check worked, the inner one that there was nothing
  // to find.
  const auto none = updates.check(host.services);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(download("0.6.0"), failure(kCheckAgain));

  // A package whose signature never verified is not kept.
  script.check = std::optional(release("0.6.0"));
  ASSERT_TRUE(updates.check(host.services));
  script.download = std::unexpected(std::string("bad signature"));
  EXPECT_FALSE(download("0.6.0"));
  // The answer is "download first" and not "check again": the failed download left the release in
  // place and only the package is missing.
  EXPECT_EQ(install("0.6.0"), failure(kDownloadFirst));
}

TEST_F(UpdatesTest, OneOperationAtATimeAndTheOthersAreRefusedAtOnce) {
  script.check = std::optional(release("0.6.0"));
  ASSERT_TRUE(updates.check(host.services));
  std::vector<std::string> refused;
  // Runs on the same thread in the middle of a download or check, so an operation that waited for
  // the lock would never return. Each of the three calls must therefore fail at once.
  script.during = [&] {
    refused.push_back(updates.check(host.services).error());
    refused.push_back(download("0.6.0").error());
    refused.push_back(install("0.6.0").error());
  };
  ASSERT_TRUE(download("0.6.0"));  // undisturbed by the refused ones
  // This check is the second running operation, which makes 2 × 3 = 6 refusals. It also drops the
  // package just downloaded, which is why the last install is refused.
  ASSERT_TRUE(updates.check(host.services));
  EXPECT_EQ(refused, std::vector<std::string>(6, std::string(kBusy)));
  script.during = nullptr;
  EXPECT_EQ(install("0.6.0"), failure(kDownloadFirst));
}

TEST_F(UpdatesTest, ACopyThatDoesNotUpdateItselfSaysHow) {
  refusal = "This copy was installed by the system's package manager, which updates it.";
  EXPECT_FALSE(updates.supported());
  // The refusal comes before the other checks: without it, the download below would answer "check
  // again", as no release is stored.
  EXPECT_EQ(updates.check(host.services), std::unexpected(refusal));
  EXPECT_EQ(download("0.6.0"), failure(refusal));
  EXPECT_EQ(install("0.6.0"), failure(refusal));
  // The same object changes its answer, so the reason has to be asked for on each call and not
  // kept from construction.
  refusal.clear();
  EXPECT_TRUE(updates.supported());
}

TEST_F(UpdatesTest, CommandsDecodeTheirArgumentsAndSendProgressOnTheChannel) {
  // The object is a member of the fixture, so the shared pointer gets a deleter that does nothing;
  // the usual one would delete memory it does not own.
  auto shared = std::shared_ptr<Updates>(&updates, [](Updates*) {});
  set_updates(shared);
  script.check = std::optional(release("0.6.0"));
  EXPECT_EQ(host.call("oxle_updates_supported"), Json(true));
  EXPECT_EQ(host.call("check_oxle_update"), Json::parse(R"({"version":"0.6.0","notes":"Notes"})"));
  EXPECT_EQ(host.call("download_oxle_update", {{"version", "0.6.0"}}),
            fail("invalid args `onProgress` for command `download_oxle_update`: command "
                 "download_oxle_update missing required key onProgress"));
  // Without a known total, the count still adds up, 5 and then 5 + 7 = 12, while the total stays
  // null.
  script.chunks = {{5, std::nullopt}, {7, std::nullopt}};
  EXPECT_EQ(host.call("download_oxle_update",
                      Json::parse(R"({"version":"0.6.0","onProgress":{"__oxleChannel":4}})")),
            Json(nullptr));
  const auto messages = host.channels->messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].payload, Json::parse(R"({"received":5,"total":null})"));
  EXPECT_EQ(messages[1].payload, Json::parse(R"({"received":12,"total":null})"));
  EXPECT_EQ(messages[1].index, 1u);
  // The channel is ended once, after its last message, so the page can let go of it.
  EXPECT_EQ(host.channels->ended(), std::vector<std::uint64_t>{4});
  EXPECT_EQ(host.call("install_oxle_update", {{"version", 6}}),
            fail("invalid args `version` for command `install_oxle_update`: invalid type: integer "
                 "`6`, expected a string"));
  EXPECT_EQ(host.call("install_oxle_update", {{"version", "0.6.0"}}), Json(nullptr));
  // The commands must not keep a pointer to the fixture's object once the test is over.
  set_updates(nullptr);
}

}  // namespace
}  // namespace oxle::updates
