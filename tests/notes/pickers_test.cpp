/*
 * Checks the commands that let the user pick a notes folder or an editor. A scripted dialog
 * replaces the system picker and a fixed clock makes new grant ids predictable; the fixture hooks
 * both in before each test. A test queues the picker's answer, sends the command, then looks at
 * the reply, the locations file and what the dialog recorded. The dialog can also run code while
 * it counts as open, which is how the tests reach the state in the middle of a command.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>
#include <utility>

#include "notes_fixture.h"
#include "platform/clock.h"

namespace oxle::test {
namespace {

// A picker that answers from a queue and, while "open", records the auto-dismiss flag and runs
// whatever the test wants to happen meanwhile.
class WatchedDialogs : public platform::Dialogs {
 public:
  // Keeps a reference to the flags, so their owner must outlive this object.
  explicit WatchedDialogs(WindowFlags& flags) : flags_(flags) {}
  // Answers are handed out in order, one per picker. A nullopt stands for a cancelled dialog, and
  // so does an empty queue.
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> titles;
  std::vector<bool> flag_while_open;
  std::function<void()> while_open;

  std::optional<std::string> pick_folder(const std::string& title,
                                         const std::optional<std::string>& start) override {
    // Holds the start folder of the latest folder picker; file pickers leave it alone.
    start_folder = start;
    return pick(title);
  }
  std::optional<std::string> start_folder;
  std::optional<std::string> pick_file(const std::string& title,
                                       const std::vector<platform::FileFilter>&) override {
    return pick(title);
  }

 private:
  std::optional<std::string> pick(const std::string& title) {
    titles.push_back(title);
    // Sampled before any answer is taken, so cancelled pickers are recorded as well.
    flag_while_open.push_back(flags_.auto_dismiss.load());
    // The exchange empties the member before the callback runs, so a picker opened from inside the
    // callback would not start it again.
    if (auto meanwhile = std::exchange(while_open, nullptr)) meanwhile();  // once
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  WindowFlags& flags_;
};

class FixedClock : public platform::Clock {
 public:
  std::expected<platform::UnixNanos, std::string> unix_nanos() override {
    if (before_epoch) return std::unexpected(std::string("clock before 1970"));
    // The cast comes before the multiplication, since int times unsigned would wrap at 32 bits.
    // The sum is 1766059200123456789, the number the grant id is expected to carry.
    return static_cast<platform::UnixNanos>(1766059200) * 1'000'000'000u + 123456789u;
  }
  bool before_epoch = false;
};

class NotesPickerTest : public NotesTest {
 protected:
  // The host belongs to the base class and is therefore built before this member and destroyed
  // after it, which keeps the flags reference valid.
  WatchedDialogs dialogs{host.flags};
  FixedClock clock;
  void SetUp() override {
    host.services.dialogs = &dialogs;
    platform::set_clock(&clock);
  }
  // The clock is set through a free function, not on the host, so the pointer must be cleared
  // before this test's clock is destroyed.
  void TearDown() override { platform::set_clock(nullptr); }

  Reply choose_folder(const std::string& picked, bool create_new) {
    // The answer is queued first because the command asks for it before it returns. One that is
    // not asked for would stay queued for the next picker.
    dialogs.answers.push_back(picked);
    return call("notes_choose_folder", {{"createNew", create_new}});
  }
};

TEST_F(NotesPickerTest, ChoosingAFolderApprovesItOnceAndReactivatesIt) {
  const fs::path folder = home.root() / "Documents" / "My notes";
  fs::create_directories(folder);
  auto first = choose_folder(folder.string(), false);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(dialogs.titles.back(), "Choose your existing notes folder");
  EXPECT_EQ((*first)["path"], fs::canonical(folder).string());
  const std::string reference = (*first)["reference"];
  EXPECT_EQ(reference, "@notes-1766059200123456789");  // nanoseconds, not milliseconds

  // Clears the active selection, so that the second pick has something to reactivate.
  ASSERT_TRUE(call("notes_use_managed").has_value());
  auto again = choose_folder((folder / ".").string(), false);  // same folder, other spelling
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ((*again)["reference"], reference);
  auto locations = notes::load_notes_locations();
  // The fixed clock gives the same time again, so equal references alone would not rule out a
  // second grant. The count does.
  ASSERT_EQ(locations->roots.size(), 1u);
  // The file stores the bare id, while the reference puts an @ in front, so the first character is
  // cut off.
  EXPECT_EQ(locations->active, reference.substr(1));
}

TEST_F(NotesPickerTest, TheFolderPickerStartsInTheDocumentsFolder) {
  // A cancelled pick is enough here, as the start folder is recorded before the answer is given.
  dialogs.answers.push_back(std::nullopt);
  ASSERT_TRUE(call("notes_choose_folder", {{"createNew", false}}).has_value());
  EXPECT_EQ(dialogs.start_folder, std::nullopt);  // no user-dirs.dirs: the system's default
  fs::create_directories(home.root() / "Documents");
  dialogs.answers.push_back(std::nullopt);
  ASSERT_TRUE(call("notes_choose_folder", {{"createNew", false}}).has_value());
  EXPECT_EQ(dialogs.start_folder, (home.root() / "Documents").string());  // the XDG default
  test::write_text(home.config_home() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n");
  dialogs.answers.push_back(std::nullopt);
  ASSERT_TRUE(call("notes_choose_folder", {{"createNew", true}}).has_value());
  // The configured value has $HOME replaced and its trailing slash removed. This test does not
  // create Papers, so a configured folder is passed on without having to exist.
  EXPECT_EQ(dialogs.start_folder, (home.root() / "Papers").string());
}

TEST_F(NotesPickerTest, CreatingOxleNotesInsideThePickedFolder) {
  const fs::path picked = home.root() / "Documents";
  fs::create_directories(picked);
  // With createNew the picked folder is the parent, and the grant goes to the new Oxle Notes
  // folder inside it.
  auto created = choose_folder(picked.string(), true);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(dialogs.titles.back(), "Choose where to create Oxle Notes");
  EXPECT_EQ((*created)["path"], fs::canonical(picked / "Oxle Notes").string());

  // Creating a second time must fail rather than take over the existing folder. The system's own
  // error text is appended to the advice.
  EXPECT_EQ(choose_folder(picked.string(), true).error(),
            "Could not create Oxle Notes. If it already exists, choose Use existing folder. "
            "File exists (os error 17)");
  auto existing = choose_folder((picked / "Oxle Notes").string(), false);
  ASSERT_TRUE(existing.has_value()) << existing.error();
  EXPECT_EQ((*existing)["reference"], (*created)["reference"]);
}

TEST_F(NotesPickerTest, CancelledAndRefusedPicksChangeNothing) {
  test::write_text(home.root() / "file.txt", "x");
  call("notes_context");  // the managed folder exists; no locations file yet
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(call("notes_choose_folder", {{"createNew", false}}).value(), Json(nullptr));
  EXPECT_EQ(choose_folder((home.root() / "file.txt").string(), false).error(), "Choose a folder");
  EXPECT_EQ(choose_folder((home.root() / "missing").string(), false).error(),
            "No such file or directory (os error 2)");
  // None of the cancelled or refused picks may leave a locations file behind.
  EXPECT_FALSE(fs::exists(locations_file()));
  fs::create_directories(home.root() / "new");
  // A new grant takes its id from the clock, so a failing clock has to stop the command before
  // anything is saved.
  clock.before_epoch = true;
  EXPECT_EQ(choose_folder((home.root() / "new").string(), false).error(), "clock before 1970");
  EXPECT_FALSE(fs::exists(locations_file()));
}

TEST_F(NotesPickerTest, AtMostThirtyTwoApprovedFolders) {
  notes::NotesLocations full;
  for (int i = 0; i < 32; ++i) {
    const fs::path folder = home.root() / ("f" + std::to_string(i));
    fs::create_directories(folder);
    // Fills the file to the limit in a single save, with ids notes-0 to notes-31.
    full.roots.push_back({"notes-" + std::to_string(i), fs::canonical(folder).string()});
  }
  ASSERT_TRUE(notes::save_notes_locations(full));
  fs::create_directories(home.root() / "one-more");
  EXPECT_EQ(choose_folder((home.root() / "one-more").string(), false).error(),
            "Notes supports up to 32 approved folders");
  // The limit applies to new grants. A folder that is already approved can still be chosen when
  // the list is full.
  auto known = choose_folder((home.root() / "f31").string(), false);
  ASSERT_TRUE(known.has_value()) << known.error();
  EXPECT_EQ((*known)["reference"], "@notes-31");
  EXPECT_EQ(notes::load_notes_locations()->roots.size(), 32u);
}

TEST_F(NotesPickerTest, OnlyOnePickerAtATime) {
  fs::create_directories(home.root() / "a");
  std::optional<Reply> second, third;
  dialogs.while_open = [&] {
    // The host runs each request on its own thread; the second picker must not wait.
    std::thread([&] {
      // The first picker stays open until this thread is joined, so a command that waited for its
      // turn would hang the test. The default-editor request shows no dialog, yet it is refused as
      // well.
      second = call("notes_choose_editor", {{"useDefault", true}});
      third = call("notes_choose_folder", {{"createNew", false}});
    }).join();
  };
  auto first = choose_folder((home.root() / "a").string(), false);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(second->error(), "A Notes picker is already open");
  EXPECT_EQ(third->error(), "A Notes picker is already open");
  // One title means that neither refused command got as far as showing a dialog.
  EXPECT_EQ(dialogs.titles.size(), 1u);
  // Released afterwards.
  EXPECT_TRUE(call("notes_choose_editor", {{"useDefault", true}}).has_value());
}

TEST_F(NotesPickerTest, AutoDismissIsOffWhileAPickerIsOpenAndRestoredOnEveryRoad) {
  fs::create_directories(home.root() / "ok");
  test::write_text(home.root() / "plain.txt", "x");
  // The order matters: the third road creates Oxle Notes and the fourth fails because it is there.
  // On the second pass both fail for that reason. The replies are not checked here, just the flag.
  const std::function<void()> roads[] = {
      [&] { choose_folder((home.root() / "ok").string(), false); },         // success
      [&] { choose_folder((home.root() / "plain.txt").string(), false); },  // refused pick
      [&] { choose_folder((home.root() / "ok").string(), true); },          // created
      [&] { choose_folder((home.root() / "ok").string(), true); },          // creation failed
      [&] {
        dialogs.answers.push_back(std::nullopt);
        call("notes_choose_folder", {{"createNew", false}});
      },
      [&] {
        dialogs.answers.push_back(std::nullopt);
        call("notes_choose_editor", {{"useDefault", false}});
      },
      [&] {
        // The file was written without an execute bit, so this road ends in a refused editor.
        dialogs.answers.push_back((home.root() / "plain.txt").string());
        call("notes_choose_editor", {{"useDefault", false}});
      },
      [&] {
        call("notes_choose_editor", {{"useDefault", true}});
      },
  };
  // Both starting values are needed. With true alone, code that always switched the flag on at the
  // end would pass too.
  for (const bool earlier : {true, false}) {
    for (const auto& road : roads) {
      host.flags.auto_dismiss = earlier;
      road();
      EXPECT_EQ(host.flags.auto_dismiss.load(), earlier);
    }
  }
  for (const bool open : dialogs.flag_while_open) EXPECT_FALSE(open);
  // Seven of the eight roads open a picker, and two passes make 14.
  EXPECT_EQ(dialogs.flag_while_open.size(), 14u);  // every road but the default editor shows one
}

TEST_F(NotesPickerTest, TheEditorMustBeARegularExecutableFile) {
  const fs::path editor = home.root() / "bin" / "my-editor";
  test::write_text(editor, "#!/bin/sh\n");
  // Gives the owner the execute bit, without which the script would be refused like notes.exe
  // below.
  fs::permissions(editor, fs::perms::owner_all);
  test::write_text(home.root() / "bin" / "notes.exe", "MZ");  // not executable here
  // Directories normally carry execute permission, so a check of that bit alone would accept this
  // one.
  fs::create_directories(home.root() / "bin" / "folder");

  dialogs.answers.push_back(editor.string());
  auto chosen = call("notes_choose_editor", {{"useDefault", false}});
  ASSERT_TRUE(chosen.has_value()) << chosen.error();
  EXPECT_EQ(dialogs.titles.back(), "Choose your notes editor");
  EXPECT_EQ((*chosen)["editor"], fs::canonical(editor).string());

  for (const char* name : {"notes.exe", "folder"}) {
    dialogs.answers.push_back((home.root() / "bin" / name).string());
    EXPECT_EQ(call("notes_choose_editor", {{"useDefault", false}}).error(),
              "Choose an editor executable");
  }
  dialogs.answers.push_back(std::nullopt);
  // A cancelled editor pick returns the context with the earlier editor kept, unlike a cancelled
  // folder pick, which returns null.
  EXPECT_EQ(call("notes_choose_editor", {{"useDefault", false}}).value()["editor"],
            fs::canonical(editor).string());

  const auto shown = dialogs.titles.size();
  auto reset = call("notes_choose_editor", {{"useDefault", true}});
  ASSERT_TRUE(reset.has_value()) << reset.error();
  EXPECT_EQ((*reset)["editor"], nullptr);
  // Returning to the default editor needs no choice from the user, so the number of dialogs stays
  // the same.
  EXPECT_EQ(dialogs.titles.size(), shown);
}

}  // namespace
}  // namespace oxle::test
