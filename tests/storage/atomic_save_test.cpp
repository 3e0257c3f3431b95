/*
 * Checks that a saved file is replaced as a whole and can be recovered from its backup. A save
 * writes a .tmp sibling, keeps valid previous content as .bak or sets invalid content aside as
 * .invalid-<nanoseconds>, and then replaces the target; read_json_with_backup turns to the .bak
 * when the target is unusable. FixedClock and fail_saves_at change state for the whole process, so
 * the tests must put both back. Saves also take a lock shared between threads and processes, which
 * the last tests of the fixture hold or poison.
 */
#include "storage/atomic_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/nofollow.h"
#include "storage/config_dir.h"
#include "storage/save_fault.h"
#include "storage/text.h"
#include "support/temp_home.h"

namespace oxle::storage {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Installs itself as the process clock for as long as it lives. The destructor goes back to the
// default rather than to an earlier clock, so two of these must not overlap.
class FixedClock : public platform::Clock {
 public:
  // May hold an error instead of a time, to play a clock that cannot be read.
  std::expected<platform::UnixNanos, std::string> result;
  explicit FixedClock(std::expected<platform::UnixNanos, std::string> r) : result(std::move(r)) {
    platform::set_clock(this);
  }
  ~FixedClock() override { platform::set_clock(nullptr); }
  std::expected<platform::UnixNanos, std::string> unix_nanos() override { return result; }
};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicSave : public ::testing::Test {
 protected:
  test::TempHome home;
  // Not created by the fixture, so the first save has to make the folder itself.
  fs::path dir = home.root() / "store";
  fs::path file = dir / "settings.json";
};

TEST_F(AtomicSave, KeepsTheLastValidContentAsBackupAndQuarantinesInvalidOnes) {
  ASSERT_TRUE(save_json_atomic(file, R"({"v":1})", true));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"settings.json"});  // no backup on first save

  ASSERT_TRUE(save_json_atomic(file, R"({"v":2})", true));
  EXPECT_EQ(read_text(file), R"({"v":2})");
  EXPECT_EQ(read_text(sibling_path(file, ".bak")), R"({"v":1})");

  write_text(file, "{broken");
  // 2^64 + 5 ns: the name carries the full 128-bit count, not a truncated one.
  FixedClock clock((static_cast<platform::UnixNanos>(1) << 64) + 5);
  ASSERT_TRUE(save_json_atomic(file, R"({"v":3})", true));
  EXPECT_EQ(read_text(file), R"({"v":3})");
  // The broken text went to quarantine and did not push the last valid content out of the backup.
  EXPECT_EQ(read_text(sibling_path(file, ".bak")), R"({"v":1})");
  // 2^64 is 18446744073709551616, and the 5 added makes it end in 621. Cut to 64 bits the name
  // would end in just 5.
  EXPECT_EQ(read_text(sibling_path(file, ".invalid-18446744073709551621")), "{broken");

  // The same clock again: the earlier quarantined copy is never overwritten.
  write_text(file, "{other");
  auto again = save_json_atomic(file, R"({"v":4})", true);
  // When the quarantine name is taken the whole save fails, before the target is touched.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "File exists (os error 17)");
  EXPECT_EQ(read_text(sibling_path(file, ".invalid-18446744073709551621")), "{broken");
  EXPECT_EQ(read_text(file), "{other");
}

TEST_F(AtomicSave, TheValidityTestDecidesWhatAnEmptyPreviousFileIs) {
  write_text(file, "");
  FixedClock clock(1'700'000'000'123'456'789u);
  // With the JSON check off, "secret" is accepted, yet an empty previous file still counts as
  // invalid and is quarantined instead of becoming the backup.
  ASSERT_TRUE(save_json_atomic(file, "secret", false));
  EXPECT_TRUE(fs::exists(sibling_path(file, ".invalid-1700000000123456789")));
  EXPECT_FALSE(fs::exists(sibling_path(file, ".bak")));

  const fs::path note = dir / "note.md";
  write_text(note, "");
  // The caller's test judges the previous content. Empty text is valid UTF-8, so here the empty
  // file becomes the backup.
  ASSERT_TRUE(write_file_atomic(note, "text", [](std::string_view b) { return is_valid_utf8(b); }));
  EXPECT_TRUE(fs::exists(sibling_path(note, ".bak")));
  EXPECT_EQ(read_text(sibling_path(note, ".bak")), "");
}

TEST_F(AtomicSave, RefusesBlankOrInvalidJsonBeforeTouchingAnything) {
  for (const char* text : {"", "  \n", "\uFEFF\uFEFF \t", "{", "abc"}) {
    auto r = save_json_atomic(file, text, true);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "Refusing to save empty or invalid JSON");
  }
  // The folder is still missing, so the text was checked before anything was created.
  EXPECT_FALSE(fs::exists(dir));
  ASSERT_TRUE(save_json_atomic(file, "\uFEFF{}", true));
  EXPECT_EQ(read_text(file), "\uFEFF{}");  // kept exactly as given
}

TEST_F(AtomicSave, ReadFallsBackToTheBackupAndSaysSo) {
  // One starting state and its expected reading. An absent target or backup means that the file is
  // not written. An absent text with fails unset means a successful read that found no document,
  // which differs from an error.
  struct Case {
    const char* name;
    std::optional<std::string> target, backup;
    std::optional<std::string> text;  // nothing: no result
    bool recovered;
    bool fails;
  } cases[] = {
      {"target valid", "\uFEFF{\"a\":1}", "{}", "\uFEFF{\"a\":1}", false, false},
      {"only backup", std::nullopt, "{\"b\":1}", "{\"b\":1}", true, false},
      {"neither", std::nullopt, std::nullopt, std::nullopt, false, false},
      {"target invalid, backup valid", "{oops", "{\"b\":2}", "{\"b\":2}", true, false},
      {"target blank", " ", "[1]", "[1]", true, false},
      {"target not utf-8", "\"\xFF\"", "[2]", "[2]", true, false},
      {"target invalid, no backup", "{oops", std::nullopt, std::nullopt, false, true},
      {"both invalid", "{oops", "", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.target) write_text(file, *c.target);
    if (c.backup) write_text(sibling_path(file, ".bak"), *c.backup);
    write_text(sibling_path(file, ".tmp"), "{\"left\":\"over\"}");  // a crash's leftover is ignored
    auto r = read_json_with_backup(file, true);
    if (c.fails) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), "Cannot recover " + file.string() + ". Original files were preserved.");
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    // Two layers: the outer result tells whether reading worked, the inner optional whether there
    // was a document.
    ASSERT_EQ(r->has_value(), c.text.has_value()) << c.name;
    if (c.text) {
      EXPECT_EQ((*r)->text, *c.text) << c.name;
      EXPECT_EQ((*r)->recovered, c.recovered) << c.name;
    }
    if (c.target) EXPECT_EQ(read_text(file), *c.target) << "reading writes nothing";
  }
  // Without the JSON check any non-blank UTF-8 text is read as it is.
  write_text(file, "abc");
  auto plain = read_json_with_backup(file, false);
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ((*plain)->text, "abc");
}

TEST_F(AtomicSave, AFailureAtAnyStepLeavesTheOldOrTheNewDocumentReadable) {
  using testing::SaveStep;
  for (SaveStep step :
       {SaveStep::WriteTemp, SaveStep::FlushTemp, SaveStep::Backup, SaveStep::Replace}) {
    fs::remove_all(dir);
    // Two saves leave "older-than-new" in the target and "old" in the backup, so the text read
    // back shows which of the two files served it.
    ASSERT_TRUE(save_json_atomic(file, R"({"v":"old"})", true));
    ASSERT_TRUE(save_json_atomic(file, R"({"v":"older-than-new"})", true));
    testing::fail_saves_at(step);
    auto r = save_json_atomic(file, R"({"v":"new"})", true);
    // Switched off before the first assertion, because a failed ASSERT leaves the test and the
    // fault would carry over into later ones.
    testing::fail_saves_at(SaveStep::None);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("Input/output error"), std::string::npos) << r.error();
    auto read = read_json_with_backup(file, true);
    ASSERT_TRUE(read && *read) << static_cast<int>(step);
    EXPECT_EQ((*read)->text, R"({"v":"older-than-new"})") << static_cast<int>(step);
    EXPECT_FALSE((*read)->recovered);
    ASSERT_TRUE(save_json_atomic(file, R"({"v":"new"})", true)) << "the next save repairs";
    EXPECT_EQ(read_text(file), R"({"v":"new"})");
  }
}

TEST_F(AtomicSave, SavesFromManyThreadsNeverInterleave) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes 20000 copies of its own letter, long enough that mixed or partial
      // writes would likely break the JSON.
      const std::string text =
          "{\"thread\":" + std::to_string(t) + ",\"pad\":\"" + std::string(20000, 'a' + t) + "\"}";
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(save_json_atomic(file, text, true));
    });
  for (auto& t : threads) t.join();
  // Each previous content was whole, so nothing was ever quarantined.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"settings.json", "settings.json.bak"}));
  EXPECT_TRUE(is_nonblank_json(read_text(file)));
  EXPECT_TRUE(is_nonblank_json(read_text(sibling_path(file, ".bak"))));
}

TEST_F(AtomicSave, ReplaceFailuresCarryAnHresultStyleCode) {
  auto r = replace_file(dir / "missing", dir / "target");
  ASSERT_FALSE(r);
  // The code is 0x80070000 with the system error number in its low bits: ENOENT is 2, which gives
  // 0x80070002.
  EXPECT_EQ(r.error(), "No such file or directory (0x80070002)");
  write_text(dir / "a", "1");
  ASSERT_TRUE(replace_file(dir / "a", dir / "b"));
  EXPECT_EQ(read_text(dir / "b"), "1");
}

TEST_F(AtomicSave, SiblingsAndTheTargetAreNeverReachedThroughALink) {
  const fs::path outside = home.root() / "outside.json";
  write_text(outside, R"({"keep":true})");
  fs::create_directories(dir);
  // Writing through this link would overwrite the outside file, so the save must fail instead.
  fs::create_symlink(outside, sibling_path(file, ".tmp"));
  EXPECT_FALSE(save_json_atomic(file, "{}", true));
  EXPECT_EQ(read_text(outside), R"({"keep":true})");

  // The first link is removed so that only the linked target can cause the second refusal.
  fs::remove(sibling_path(file, ".tmp"));
  fs::create_symlink(outside, file);
  EXPECT_FALSE(save_json_atomic(file, "{}", true));
  EXPECT_EQ(read_text(outside), R"({"keep":true})");
}

TEST_F(AtomicSave, TheDescriptorFormWorksInAnOpenedFolder) {
  fs::create_directories(dir);
  platform::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  auto valid = [](std::string_view b) { return is_valid_utf8(b); };
  // Names are resolved against the open descriptor, not a path. The first save has no previous
  // content; the second finds "one", valid UTF-8, and keeps it as the backup.
  ASSERT_TRUE(write_file_atomic_at(fd.get(), "n.md", "one", valid));
  ASSERT_TRUE(write_file_atomic_at(fd.get(), "n.md", "two", valid));
  EXPECT_EQ(read_text(dir / "n.md"), "two");
  EXPECT_EQ(read_text(dir / "n.md.bak"), "one");
}

TEST_F(AtomicSave, AThrowingValidityTestPoisonsTheStorageLock) {
  // Runs in a child so the poisoned lock does not outlive this test.
  const pid_t child = ::fork();
  if (child == 0) {
    // The validity test runs on previous content, so a file must exist for it to be called and
    // throw while the lock is held.
    write_text(file, "{}");
    try {
      (void)write_file_atomic(file, "x",
                              [](std::string_view) -> bool { throw std::runtime_error("x"); });
    } catch (const std::runtime_error&) {
    }
    // The exit code carries the verdict, since a failed expectation in the child would not reach
    // the parent. _exit also skips the destructors of the fixture the child has copied.
    auto r = save_json_atomic(file, "{}", true);
    ::_exit(!r && r.error() == "poisoned lock: another task failed inside" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(AtomicSave, WaitsForAnotherProcessThatIsReplacing) {
  auto config = resolve_config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  // The pipe tells the parent that the child holds the lock; without it the save could run first
  // and not wait at all.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The lock file lives in the config folder, not beside the saved file. The child never unlocks
    // it: its exit closes the descriptor, and that releases the lock.
    const int fd = ::open((*config / ".oxle-storage.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
    (void)::write(ready[1], "x", 1);
    ::usleep(400'000);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(save_json_atomic(file, "{}", true));
  const auto waited = std::chrono::steady_clock::now() - start;
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The child holds the lock for 400 ms after its signal; the lower bound of 250 ms allows for the
  // parent being scheduled late.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
}

TEST(Clock, ABackwardsClockFailsTheQuarantineAndReplacesNothing) {
  test::TempHome home;
  const fs::path file = home.root() / "f.json";
  // Invalid content is what makes the save ask for the time, which it needs for the quarantine
  // name.
  write_text(file, "{bad");
  FixedClock clock(std::unexpected(std::string("The system clock is set before 1970-01-01")));
  auto r = save_json_atomic(file, "{}", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The system clock is set before 1970-01-01");
  EXPECT_EQ(read_text(file), "{bad");
}

}  // namespace
}  // namespace oxle::storage
