/*
 * Tests the parts of the feed logic that need no network: version parsing and comparison, the
 * request address, reading an answer, shortening notes and matching the signed comment. The inputs
 * are literal strings and status codes, and failures are compared by their full message, so a
 * change of wording has to be made here too.
 */
#include "updates/feed.h"

#include <gtest/gtest.h>

#include "updates/version.h"

namespace oxle::updates {
namespace {

// Answers are judged against this running version, 0.5.0, and packages are looked up under
// linux-x86_64.
const FeedTarget kTarget{"linux", "x86_64", "0.5.0"};

TEST(Versions, AreParsedStrictlyAndComparedByNumber) {
  EXPECT_EQ(parse_version("0.5.0"), (Version{0, 5, 0}));
  // 4294967295 is the largest 32-bit unsigned value; the list below has 4294967296, one more,
  // which must be refused rather than wrap to 0.
  EXPECT_EQ(parse_version("10.0.4294967295"), (Version{10, 0, 4294967295u}));
  for (const char* bad : {"", "0.5", "0.5.0.1", "v0.6.0", "0.6.0-beta", "0.06.0", " 0.6.0",
                          "0.6.0 ", "0..6", "0.6.x", "0.6.4294967296", "+1.0.0", "1.0.0\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_version(bad));
  }
  // Compared as text, 0.10.0 would sort before 0.9.9; compared by number, 10 is greater than 9.
  EXPECT_TRUE(is_newer("0.10.0", "0.9.9"));
  EXPECT_TRUE(is_newer("1.0.0", "0.99.99"));
  EXPECT_FALSE(is_newer("0.5.0", "0.5.0"));
  EXPECT_FALSE(is_newer("0.4.9", "0.5.0"));
  // A version that does not parse is never offered: 0.6.0-rc1 is refused although its numbers are
  // above 0.5.0.
  EXPECT_FALSE(is_newer("0.6.0-rc1", "0.5.0"));
}

TEST(FeedAddress, FillsThePlaceholders) {
  EXPECT_EQ(feed_address(std::string("https://updates.example") + std::string(kFeedPath), kTarget),
            "https://updates.example/api/v1/products/oxle/updates/user-test/linux/x86_64/0.5.0");
}

TEST(FeedAnswer, FindsANewerReleaseWhereverItsPackageStands) {
  const auto top =
      read_feed_answer(200, R"({"version":"0.6.0","notes":"Fixes","pub_date":"2025-01-01T00:00:00Z",
      "url":"https://h/p.tar.gz","signature":"c2ln"})",
                       kTarget);
  // The answer has two layers: the outer one says whether the answer could be read, the inner one
  // whether it holds an update. Both are checked before the release is used.
  ASSERT_TRUE(top);
  ASSERT_TRUE(*top);
  EXPECT_EQ((*top)->version, "0.6.0");
  EXPECT_EQ((*top)->notes, "Fixes");
  EXPECT_EQ((*top)->url, "https://h/p.tar.gz");
  EXPECT_EQ((*top)->signature, "c2ln");

  // Under platforms the entry with the installer kind wins over the plain one, which wins over
  // the top level; other systems' entries are not read.
  const auto platforms = read_feed_answer(200, R"({"version":"0.6.0",
      "url":"https://h/top","signature":"top",
      "platforms":{"windows-x86_64":{"url":"https://h/win","signature":"win"},
                   "linux-x86_64":{"url":"https://h/plain","signature":"plain"},
                   "linux-x86_64-tar":{"url":"https://h/tar","signature":"tar"}}})",
                                          kTarget);
  ASSERT_TRUE(platforms && *platforms);
  EXPECT_EQ((*platforms)->url, "https://h/tar");
  // Missing notes stay absent and do not become an empty string.
  EXPECT_EQ((*platforms)->notes, std::nullopt);
  const auto plain = read_feed_answer(200, R"({"version":"0.6.0",
      "platforms":{"linux-x86_64":{"url":"https://h/plain","signature":"plain"}}})",
                                      kTarget);
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ((*plain)->signature, "plain");
}

TEST(FeedAnswer, NoUpdateAndFailures) {
  struct Case {
    long status;
    const char* body;
    std::optional<std::string> error;  // nothing: no update
  };
  // An equal or older version is a normal answer without an update, not an error. A 302 that
  // reaches this function is a failure like 404 or 500, because it reads only the status and the
  // body. The case with only a Windows package is newer than 0.5.0, so it has to fail with the
  // missing platform's name instead of passing as no update.
  const std::vector<Case> cases = {
      {204, "", std::nullopt},
      {200, R"({"version":"0.5.0","url":"https://h/p","signature":"s"})", std::nullopt},
      {200, R"({"version":"0.4.2","url":"https://h/p","signature":"s"})", std::nullopt},
      {500, "oops", "The update server answered with status: 500 Internal Server Error"},
      {404, "", "The update server answered with status: 404 Not Found"},
      {302, "", "The update server answered with status: 302 Found"},
      {200, "not json", "The update feed's answer is not valid: it is not JSON."},
      {200, "[]", "The update feed's answer is not valid: it is not an object."},
      {200, R"({"notes":"x"})", "The update feed's answer is not valid: it names no version."},
      {200, R"({"version":"v0.6","url":"https://h/p","signature":"s"})",
       "The update feed's answer is not valid: \"v0.6\" is not a version."},
      {200, R"({"version":"0.6.0","notes":7,"url":"https://h/p","signature":"s"})",
       "The update feed's answer is not valid: its notes are not text."},
      {200,
       R"({"version":"0.6.0","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"s"}}})",
       "The update feed offers version 0.6.0 but no package for linux-x86_64."},
      {200, R"({"version":"0.6.0","url":"http://h/p","signature":"s"})",
       "The update feed's answer is not valid: the package's address is not an https address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto answer = read_feed_answer(c.status, c.body, kTarget);
    if (c.error) {
      EXPECT_EQ(answer, std::unexpected(*c.error));
    } else {
      // The outer value must be present and the inner one empty, which tells no update from a
      // failed read.
      ASSERT_TRUE(answer);
      EXPECT_FALSE(*answer);
    }
  }
}

TEST(Notes, AreCutByCharacters) {
  EXPECT_EQ(first_characters(std::string(5000, 'a'), 4000).size(), 4000u);
  std::string wide;
  for (int i = 0; i < 4001; ++i) wide += "é";  // two bytes each
  const std::string cut = first_characters(wide, 4000);
  // The input is 4001 characters in 8002 bytes. Keeping 4000 characters leaves 8000 bytes, while a
  // cut by bytes would leave only 4000.
  EXPECT_EQ(cut.size(), 8000u);
  // The emoji takes four bytes but counts as one character, so it is kept whole and the b is
  // dropped.
  EXPECT_EQ(first_characters("a😀b", 2), "a😀");
  EXPECT_EQ(first_characters("short", 4000), "short");
}

TEST(TrustedComment, MustNameTheReleaseVersion) {
  EXPECT_TRUE(comment_names_version("version:0.6.0", "0.6.0"));
  EXPECT_TRUE(comment_names_version("timestamp:1\tfile:oxle.tar.gz\tversion:0.6.0", "0.6.0"));
  // The version inside the file name does not count; it needs the version: field. A longer value
  // that merely begins with the right version, and a comment that goes on to name a second
  // version, are refused as well.
  EXPECT_FALSE(comment_names_version("timestamp:1\tfile:oxle-0.6.0.tar.gz", "0.6.0"));
  EXPECT_FALSE(comment_names_version("version:0.6.01", "0.6.0"));
  EXPECT_FALSE(comment_names_version("version:0.6.0 version:0.7.0", "0.6.0"));
  EXPECT_FALSE(comment_names_version("", "0.6.0"));
}

}  // namespace
}  // namespace oxle::updates
