/*
 * Checks the Media folder list from two sides: xdg_user_dir is called directly on small
 * user-dirs.dirs files, and the media commands are called by name through a fake host. The
 * fixture's home names a Music and a Videos folder, so two built-in roots come before whatever the
 * picker or a hand-written media_roots.json adds. Most tests queue a picker answer, run a command,
 * and compare the reply with the text on disk. The clock, the dialogs service and the picker lock
 * outlive a single call, so a test that replaces or holds one has to mind when it gives it back.
 */
#include "media/roots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "media/user_dirs.h"
#include "platform/clock.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::media {
namespace {

namespace fs = std::filesystem;

class MediaRootsTest : public ::testing::Test {
 protected:
  // Must stay the first member: `base` and `file` are computed from it, and members are built in
  // declaration order. Being destroyed last, it also outlives `host`.
  test::TempHome home;
  test::FakeHost host;
  // Added folders are stored with links resolved, so expected paths for them start from the
  // canonical home. Built-in roots are compared with home.root() as it is spelled.
  fs::path base = fs::canonical(home.root());
  // Absent until a folder is added or a test writes it, which is why some tests can use its
  // absence as proof that nothing was saved.
  fs::path file = home.config_home() / "app.velmoran.oxle" / "media_roots.json";

  void SetUp() override {
    // Names both folders without creating them. They are listed as roots all the same, and
    // browsing "videos" later fails because the folder is not there.
    test::write_text(home.config_home() / "user-dirs.dirs",
                     "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  }

  // Can be called again for the same name, since create_directories accepts a folder that exists.
  fs::path folder(const std::string& name) {
    fs::create_directories(base / name);
    return base / name;
  }

  // Queues one answer for one call; std::nullopt is a cancelled picker. The reply is returned
  // unchecked so that callers can also test refusals.
  Reply add(const std::optional<std::string>& answer) {
    host.dialogs.answers.push_back(answer);
    return host.call("media_add_folder");
  }

  // Builds the list by hand in the form the command saves: no spaces, keys in the order id, name,
  // path, kind. A count of 2 gives folder-0 and folder-1 with the paths under/f0 and under/f1. The
  // folders are not created, and nothing is escaped, so `under` must hold no quote or backslash.
  static std::string roots_text(int count, const fs::path& under) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
      if (i) text += ",";
      text += "{\"id\":\"folder-" + std::to_string(i) + "\",\"name\":\"f" + std::to_string(i) +
              "\",\"path\":\"" + (under / ("f" + std::to_string(i))).string() +
              "\",\"kind\":\"custom\"}";
    }
    return text + "]";
  }
};

TEST(MediaUserDirs, ReadsTheUserDirsFile) {
  struct Case {
    const char* file;
    std::optional<std::string> music;  // relative to HOME when it does not start with "/"
  };
  // Spaces around the name and the equals sign are accepted, a trailing slash is dropped, an
  // escaped quote is unescaped, and the later of two lines wins, hence "b". The home folder
  // itself, a relative path and "$HOMEless" give nothing. XDG_MUSIC_DIRS shows that the key must
  // match whole. No case creates ~/Music, so the default folder cannot fill in for the empty
  // results.
  const Case cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Music"},
      {"# comment\n  XDG_MUSIC_DIR = \"$HOME/My Music/\"\n", "My Music"},
      {"XDG_MUSIC_DIR=\"/srv/music\"\n", "/srv/music"},
      {"XDG_MUSIC_DIR=\"$HOME/a\"\nXDG_MUSIC_DIR=\"$HOME/b\"\n", "b"},
      {"XDG_MUSIC_DIR=\"$HOME/Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"XDG_MUSIC_DIR=\"$HOME\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"Music\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOMEless\"\n", std::nullopt},
      {"XDG_MUSIC_DIRS=\"$HOME/x\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh home for each case, so no file from an earlier case can decide a later one.
    test::TempHome home;
    test::write_text(home.config_home() / "user-dirs.dirs", c.file);
    std::optional<std::string> expected = c.music;
    // "Music" becomes a path under this case's home, while "/srv/music" is compared as written.
    // front() needs a non-empty string, so a case must not use "" as its expected folder.
    if (expected && expected->front() != '/') expected = (home.root() / *expected).string();
    EXPECT_EQ(xdg_user_dir("XDG_MUSIC_DIR"), expected) << c.file;
  }
}

// When the file names no Music folder, ~/Music counts if it exists; naming the home folder still
// switches it off.
TEST(MediaUserDirs, WithoutALineTheDefaultFolderCountsWhenItExists) {
  struct Case {
    const char* file;  // nullptr: no user-dirs.dirs at all
    bool music_exists;
    bool expected;
  };
  // A relative value leaves the default in force, as if the line were missing. The last two cases
  // do have a line that counts, so they give nothing although ~/Music exists.
  const Case cases[] = {
      {nullptr, true, true},
      {"XDG_VIDEOS_DIR=\"$HOME/Films\"\n", true, true},
      {"XDG_MUSIC_DIR=\"Music\"\n", true, true},  // not a line that counts
      {nullptr, false, false},
      {"XDG_MUSIC_DIR=\"$HOME\"\n", true, false},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", true, false},
  };
  for (const Case& c : cases) {
    test::TempHome home;
    // Skipping the write keeps "no file at all" apart from "a file without a Music line"; both
    // have to reach the default.
    if (c.file) test::write_text(home.config_home() / "user-dirs.dirs", c.file);
    if (c.music_exists) fs::create_directories(home.root() / "Music");
    const std::optional<std::string> expected =
        c.expected ? std::optional((home.root() / "Music").string()) : std::nullopt;
    EXPECT_EQ(xdg_user_dir("XDG_MUSIC_DIR"), expected) << (c.file ? c.file : "no file");
  }
  // Both folders exist and there is no user-dirs.dirs, so the key alone makes the difference:
  // Videos has a default folder, Pictures has none.
  test::TempHome home;
  fs::create_directories(home.root() / "Videos");
  fs::create_directories(home.root() / "Pictures");
  EXPECT_EQ(xdg_user_dir("XDG_VIDEOS_DIR"), (home.root() / "Videos").string());
  EXPECT_EQ(xdg_user_dir("XDG_PICTURES_DIR"), std::nullopt);
}

TEST_F(MediaRootsTest, BuiltInRootsComeFirstAndAreNeverStored) {
  auto roots = host.call("media_roots");
  ASSERT_TRUE(roots) << roots.error();
  EXPECT_EQ(*roots, Json::parse(R"([{"id":"music","name":"Music","path":")" +
                                (home.root() / "Music").string() +
                                R"(","kind":"system"},{"id":"videos","name":"Videos","path":")" +
                                (home.root() / "Videos").string() + R"(","kind":"system"}])"));
  // Listing must not save anything. The next step changes user-dirs.dirs and expects another list,
  // which a stored copy of the built-in roots would spoil.
  EXPECT_FALSE(fs::exists(file));

  // Without its line, and with no ~/Music to fall back on, the music root disappears on the next
  // call. Videos moves to index 0 and the added folder to index 1.
  test::write_text(home.config_home() / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  // Picked as "Extra/." but expected back as plain "Extra": the path is normalised before it is
  // stored.
  ASSERT_TRUE(add((folder("Extra") / ".").string()));
  roots = host.call("media_roots");
  ASSERT_TRUE(roots) << roots.error();
  ASSERT_EQ(roots->size(), 2u);
  EXPECT_EQ((*roots)[0]["id"], "videos");
  EXPECT_EQ((*roots)[1]["path"], (base / "Extra").string());
}

TEST_F(MediaRootsTest, AddingWritesTheCompactFileAndReAddingChangesNothing) {
  const fs::path album = folder("Album");
  // The picker returns the link, yet name and path below are those of its target, "Album" and not
  // "album-link".
  fs::create_directory_symlink(album, base / "album-link");
  auto added = add((base / "album-link").string());
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(host.dialogs.titles, std::vector<std::string>{"Add Media folder"});
  const std::string id = (*added)["id"];
  // Nanoseconds since 1970 have 19 digits from 2001 until 2286, so the pattern fits a real clock
  // reading.
  EXPECT_TRUE(std::regex_match(id, std::regex("folder-[0-9]{19}"))) << id;
  // Compares raw text rather than parsed JSON, so key order, missing spaces and the lack of a
  // final newline are all part of the check.
  EXPECT_EQ(test::read_text(file), R"([{"id":")" + id + R"(","name":"Album","path":")" +
                                       album.string() + R"(","kind":"custom"}])");
  EXPECT_EQ(*added, Json::parse(test::read_text(file))[0]);

  // The same folder by another spelling: the same entry, and the file is not saved again
  // (a second save would leave a backup of the first).
  auto again = add((base / "." / "Album").string());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *added);
  EXPECT_FALSE(fs::exists(file.string() + ".bak"));

  // Identifiers are the clock's nanoseconds, in full 128-bit width.
  struct FixedClock : platform::Clock {
    std::expected<platform::UnixNanos, std::string> unix_nanos() override {
      // The cast comes first so that the product is computed in 128 bits: 18446744073709551615 *
      // 10 + 7 = 184467440737095516157, which is 21 digits. In 64 bits it would wrap.
      return static_cast<platform::UnixNanos>(UINT64_MAX) * 10 + 7;
    }
  } fixed;
  platform::set_clock(&fixed);
  auto second = add(folder("Second").string());
  // Put back before the ASSERT below, which returns from the test on failure and would leave the
  // global clock pointing at a dead local.
  platform::set_clock(nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)["id"], "folder-184467440737095516157");
  EXPECT_EQ(test::read_text(file), R"([{"id":")" + id + R"(","name":"Album","path":")" +
                                       album.string() +
                                       R"(","kind":"custom"},{"id":"folder-184467440737095516157",)"
                                       R"("name":"Second","path":")" +
                                       (base / "Second").string() + R"(","kind":"custom"}])");
  auto listed = host.call("media_roots");
  ASSERT_TRUE(listed);
  // Music and Videos, then the two added folders in the order they were added.
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[2], *added);
  EXPECT_EQ((*listed)[3], *second);

  // The file system root has no last component: its name is empty.
  auto top = add("/");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ((*top)["name"], "");
  EXPECT_EQ((*top)["path"], "/");
}

TEST_F(MediaRootsTest, SixtyFourFoldersAtMost) {
  const std::string full = roots_text(64, base);
  // None of the 64 listed folders exists yet, so the limit is on entries in the file and not on
  // folders found on disk.
  test::write_text(file, full);
  // The folder is real, so the count is the only reason left to refuse it.
  auto refused = add(folder("One more").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Media supports up to 64 custom folders");
  EXPECT_EQ(test::read_text(file), full);

  // A listed folder is still found, and a longer file is listed in full.
  fs::create_directories(base / "f63");
  // The search for an existing entry has to come before the limit check. f63 is the last of 64
  // entries, numbered from 0, and is returned although the list is full.
  auto listed = add((base / "f63").string());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["id"], "folder-63");
  test::write_text(file, roots_text(70, base));
  auto roots = host.call("media_roots");
  ASSERT_TRUE(roots) << roots.error();
  // 70 entries from the file plus Music and Videos. The limit of 64 holds for adding, not for
  // reading.
  EXPECT_EQ(roots->size(), 72u);
}

TEST_F(MediaRootsTest, PickerOutcomesAndTheAutoDismissFlag) {
  test::write_text(base / "plain.txt", "x");
  struct Case {
    const char* label;
    std::optional<std::string> answer;
    bool auto_dismiss_before;
    std::optional<std::string> error;  // nothing: null result
  };
  // A cancelled picker is a success with a null result, not an error. The two failing cases differ
  // in what the path leads to: a plain file, or nothing.
  const Case cases[] = {
      {"cancelled", std::nullopt, true, std::nullopt},
      {"cancelled while off", std::nullopt, false, std::nullopt},
      {"a file", (base / "plain.txt").string(), true, "Choose a folder"},
      {"missing", (base / "gone").string(), true, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    host.flags.auto_dismiss = c.auto_dismiss_before;
    auto r = add(c.answer);
    if (c.error) {
      ASSERT_FALSE(r) << c.label;
      EXPECT_EQ(r.error(), *c.error) << c.label;
    } else {
      ASSERT_TRUE(r) << c.label << ": " << r.error();
      EXPECT_TRUE(r->is_null()) << c.label;
    }
    // The flag is off while a picker is open and must return to the value it had before, on
    // success and on error. Simply setting it to true would pass three cases and fail "cancelled
    // while off".
    EXPECT_EQ(host.flags.auto_dismiss.load(), c.auto_dismiss_before) << c.label;
  }
  EXPECT_FALSE(fs::exists(file));
}

// A picker that, while it is open, tries to open a second one the way the page would.
class ReentrantDialogs : public platform::Dialogs {
 public:
  test::FakeHost* host = nullptr;
  std::string answer;
  // Two layers: the optional tells whether the second call took place, the Reply inside it how
  // that call ended.
  std::optional<Reply> nested;
  // Starts as true so that the later EXPECT_FALSE fails if the picker was never opened.
  bool auto_dismiss_while_open = true;
  // Runs inside the outer media_add_folder, which holds the picker lock until this returns. The
  // second call must therefore be refused at once: if it waited for the lock, join would wait for
  // it and neither call would end.
  std::optional<std::string> pick_folder(const std::string&,
                                         const std::optional<std::string>&) override {
    // Read before the second call starts, so that call cannot influence the value.
    auto_dismiss_while_open = host->flags.auto_dismiss.load();
    // Requests arrive on threads of their own.
    std::thread([this] { nested = host->call("media_add_folder"); }).join();
    return answer;
  }
  std::optional<std::string> pick_file(const std::string&,
                                       const std::vector<platform::FileFilter>&) override {
    return std::nullopt;
  }
};

TEST_F(MediaRootsTest, OnlyOnePickerAtATime) {
  ReentrantDialogs dialogs;
  dialogs.host = &host;
  dialogs.answer = folder("Chosen").string();
  host.services.dialogs = &dialogs;
  auto r = host.call("media_add_folder");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["name"], "Chosen");
  // First that the second call happened at all, then that it was refused. Dereferencing an empty
  // optional would be undefined.
  ASSERT_TRUE(dialogs.nested);
  ASSERT_FALSE(*dialogs.nested);
  EXPECT_EQ(dialogs.nested->error(), "A Media folder picker is already open");
  EXPECT_FALSE(dialogs.auto_dismiss_while_open);
  EXPECT_TRUE(host.flags.auto_dismiss.load());

  // The external-player picker shares the lock.
  host.services.dialogs = &host.dialogs;
  // Held by this thread until the test ends, so the command runs on another thread, as a real
  // request would.
  std::lock_guard other_picker(media_picker_lock());
  host.dialogs.answers.push_back(folder("Later").string());
  Reply refused;
  std::thread([&] { refused = host.call("media_add_folder"); }).join();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A Media folder picker is already open");
  // Still empty, so the refusal came before any dialog was shown and the queued answer was not
  // asked for.
  EXPECT_TRUE(host.dialogs.titles.empty());
  EXPECT_TRUE(host.flags.auto_dismiss.load());
}

TEST_F(MediaRootsTest, RemovingTouchesOnlyAddedRoots) {
  // No file: nothing to remove and nothing written.
  auto none = host.call("media_remove_folder", {{"rootId", "folder-1"}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->is_null());
  EXPECT_FALSE(fs::exists(file));

  const fs::path keep = folder("Keep");
  test::write_text(keep / "song.mp3", "x");
  ASSERT_TRUE(add(keep.string()));
  auto gone = add(folder("Gone").string());
  ASSERT_TRUE(gone);
  // Snapshot with both folders in it. Each of the three identifiers below must leave it unchanged
  // byte for byte.
  const std::string before = test::read_text(file);
  // Built-in and unknown identifiers are treated alike: a null success and no change, rather than
  // an error.
  for (const char* id : {"music", "videos", "folder-unknown"}) {
    auto r = host.call("media_remove_folder", {{"rootId", id}});
    ASSERT_TRUE(r) << id << ": " << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(test::read_text(file), before) << id;
  }
  auto removed = host.call("media_remove_folder", {{"rootId", (*gone)["id"]}});
  ASSERT_TRUE(removed) << removed.error();
  // Parses the file itself instead of asking for the list, so the built-in roots are not counted
  // and one entry is left.
  auto left = parse_added_roots(test::read_text(file));
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->front().name, "Keep");
  EXPECT_TRUE(fs::exists(base / "Gone"));  // the folder itself is never touched
  EXPECT_TRUE(fs::exists(keep / "song.mp3"));
}

TEST_F(MediaRootsTest, ADamagedFileFallsBackToItsBackup) {
  ASSERT_TRUE(add(folder("First").string()));
  ASSERT_TRUE(add(folder("Second").string()));  // the backup now holds First alone
  // Cut off in the middle, so it is not JSON at all. The backup is one save behind: Second is
  // lost, and the list is Music, Videos and First.
  test::write_text(file, "[{\"id\":");
  auto roots = host.call("media_roots");
  ASSERT_TRUE(roots) << roots.error();
  ASSERT_EQ(roots->size(), 3u);
  EXPECT_EQ((*roots)[2]["name"], "First");
}

TEST_F(MediaRootsTest, ABadElementMakesTheWholeListUnreadable) {
  struct Case {
    const char* text;
    const char* message;
  };
  // All four texts are valid JSON of the wrong shape. In the third the first element is good, and
  // the 7 after it still fails the whole list instead of being skipped.
  const Case cases[] = {
      {R"([{"id":"a","name":"b","path":"/x"}])", "missing field `kind`"},
      {R"([{"id":"a","name":"b","path":"/x","kind":1}])",
       "invalid type: integer `1`, expected a string"},
      {R"([{"id":"a","name":"b","path":"/x","kind":"custom"},7])",
       "invalid type: integer `7`, expected struct MediaRoot"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    test::write_text(file, c.text);
    auto r = host.call("media_roots");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
    // "music" is not stored in the file, yet browsing it fails with the same message, so a bad
    // list blocks the built-in roots too.
    auto browse = host.call("media_browse", {{"rootId", "music"},
                                             {"relativePath", ""},
                                             {"offset", 0u},
                                             {"descending", false},
                                             {"query", ""}});
    ASSERT_FALSE(browse);
    EXPECT_EQ(browse.error(), c.message) << c.text;
  }
  // Other keys are ignored; a leading byte-order mark is no damage.
  test::write_text(file,
                   "\xEF\xBB\xBF"
                   R"([{"id":"a","name":"b","path":"/x","kind":"custom","extra":1}])");
  auto r = host.call("media_roots");
  ASSERT_TRUE(r) << r.error();
  // Two built-in roots and the one entry, whose path /x does not have to exist to be listed.
  EXPECT_EQ(r->size(), 3u);
}

TEST_F(MediaRootsTest, BrowsingThroughTheCommand) {
  test::write_text(base / "Music" / "Album" / "a.mp3", "x");
  test::write_text(base / "Music" / "Album" / "folder.png", "x");
  auto page = host.call("media_browse", {{"rootId", "music"},
                                         {"relativePath", ""},
                                         {"offset", 0u},
                                         {"descending", false},
                                         {"query", ""}});
  ASSERT_TRUE(page) << page.error();
  // Only the direct child is listed: a.mp3 lies one level down, so the total is 1. The item's path
  // is relative to the root, but the artwork path is absolute.
  EXPECT_EQ(*page, Json::parse(R"({"items":[{"path":"Album","title":"Album","kind":"Folder",
      "artworkPath":")" + (base / "Music" / "Album" / "folder.png").string() +
                               R"("}],"total":1})"));
  // Browsing has a side effect besides its reply: the artwork it names becomes an allowed asset.
  EXPECT_TRUE(host.assets.is_allowed((base / "Music" / "Album" / "folder.png").string()));

  struct Case {
    Json args;
    std::string message;
  };
  // "videos" is a known root whose folder was never created, hence a system error and not "Unknown
  // Media folder". A negative offset and a missing query are refused while the arguments are
  // decoded; an empty query is valid, as the page above shows.
  const Case cases[] = {
      {{{"rootId", "nope"},
        {"relativePath", ""},
        {"offset", 0u},
        {"descending", false},
        {"query", ""}},
       "Unknown Media folder"},
      {{{"rootId", "music"},
        {"relativePath", "../x"},
        {"offset", 0u},
        {"descending", false},
        {"query", ""}},
       "Media paths must be relative to an approved folder"},
      {{{"rootId", "videos"},
        {"relativePath", ""},
        {"offset", 0u},
        {"descending", false},
        {"query", ""}},
       "No such file or directory (os error 2)"},
      {{{"rootId", "music"},
        {"relativePath", ""},
        {"offset", -1},
        {"descending", false},
        {"query", ""}},
       "invalid args `offset` for command `media_browse`: invalid value: integer `-1`, expected "
       "u64"},
      {{{"rootId", "music"}, {"relativePath", ""}, {"offset", 0u}, {"descending", false}},
       "invalid args `query` for command `media_browse`: command media_browse missing required "
       "key query"},
  };
  for (const Case& c : cases) {
    auto r = host.call("media_browse", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST_F(MediaRootsTest, APoisonedRootsLockRefusesChanges) {
  // Runs in a child process, so the lock poisoned there does not affect other tests. The exception
  // unwinds through the guard, which is what poisons it. With no file, removing "folder-1" would
  // otherwise succeed with null, so the error can only come from the lock.
  ASSERT_EXIT(
      {
        try {
          auto guard = storage::lock_or_error(media_roots_lock());
          throw std::runtime_error("failed inside");
        } catch (const std::exception&) {
        }
        auto r = host.call("media_remove_folder", {{"rootId", "folder-1"}});
        std::exit(!r && r.error() == "poisoned lock: another task failed inside" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace oxle::media
