/*
 * Runs the notes commands on real files in a temporary home and checks both the reply and what is
 * left on disk. Tests prepare files directly, call a command with a path relative to the managed
 * folder or a reference to an approved one, then look at the note and its ".bak" and ".tmp"
 * siblings. Those siblings link the commands: writing leaves a backup, reading falls back to it,
 * listing hides it and removing takes it along. One global hook, which runs between a command's
 * path checks and its work, lets two tests swap a folder for a link at that moment.
 */
#include "notes/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "notes_fixture.h"
#include "storage/poisonable_mutex.h"

namespace oxle::test {
namespace {

// 16 * 1,048,576 = 16,777,216 bytes. This size itself is still accepted, for reading and for
// writing; one byte more is the first refused.
constexpr std::size_t kLimit = 16u << 20;
const std::string kChanged =
    "NOTE_CONFLICT: This note changed outside Oxle. Reload or save a copy.";
const std::string kTooLarge = "This note is too large for the built-in editor (16 MiB limit)";

class NoteFilesTest : public NotesTest {
 protected:
  // The managed folder has to exist up front, because tests put links and pipes straight into it,
  // and those calls do not create parent folders.
  void SetUp() override { fs::create_directories(managed()); }
  // The hook is global and the tests' lambdas capture locals by reference, so it must not outlive
  // its test. TearDown also runs after a failed ASSERT.
  void TearDown() override { notes::testing::set_after_checks_hook(nullptr); }

  // `extra` is taken by value, so the keys added here do not alter the caller's object. Path and
  // content are set last and win over the same keys in `extra`.
  Reply write(const std::string& path, const std::string& content, Json extra = Json::object()) {
    extra["relativePath"] = path;
    extra["content"] = content;
    return call("notes_write", extra);
  }
  // On an error this records a test failure and returns an empty list, so the caller goes on to
  // compare instead of crashing.
  std::vector<std::pair<std::string, bool>> listing(const std::string& path) {
    auto reply = call("notes_list", {{"relativePath", path}});
    // The message is built only when the check fails, so error() is not called on a reply that
    // holds a value.
    EXPECT_TRUE(reply.has_value()) << reply.error();
    std::vector<std::pair<std::string, bool>> out;
    if (reply) {
      for (const auto& e : *reply) out.emplace_back(e["name"], e["is_directory"]);
    }
    // Directory order is unspecified. Sorting by bytes lets tests write a fixed expectation, with
    // ".hidden.md" before "a.md".
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(SupportedNotes, ByExtensionCaseInsensitively) {
  // ".x.md" counts because a name comes before its last dot. ".md" in the next list does not:
  // there the leading dot starts the name and no extension is left.
  for (const char* yes :
       {"a.md",  "A.MD",   "b.Markdown", "c.txt", "d.text", "e.log", "f.json", "g.yaml",
        "h.yml", "i.toml", "j.ini",      "k.csv", "l.html", "m.css", "n.sql",  "o.js",
        "p.jsx", "q.ts",   "r.tsx",      "s.py",  "t.rs",   ".x.md"}) {
    EXPECT_TRUE(notes::is_supported_note_file(yes)) << yes;
  }
  // The last extension decides, and it must match whole: "a.md.tmp" is judged by "tmp", and
  // "a.mdx" is not "md".
  for (const char* no : {".md", "md", "a.mdx", "a.BAK", "a.md.tmp", "a.", "a.exe", "dir/"}) {
    EXPECT_FALSE(notes::is_supported_note_file(no)) << no;
  }
}

TEST_F(NoteFilesTest, ListingShowsFoldersAndNotesButNoSiblingsLinksOrOtherFiles) {
  // Of these ten files three are expected in the listing: a.md, b.py and .hidden.md. A leading dot
  // alone does not hide a note.
  for (const char* name : {"a.md", "b.py", ".hidden.md", "a.md.bak", "a.md.tmp", "a.md.bak.tmp",
                           "x.BAK", "picture.png", "README", ".gitignore"}) {
    test::write_text(managed() / name, "x");
  }
  fs::create_directories(managed() / "folder");
  fs::create_directories(managed() / ".obsidian");
  // A folder ending in ".tmp" is left out as well, while ".obsidian" stays: the sibling endings
  // apply to folders, the note extensions do not.
  fs::create_directories(managed() / "old.tmp");
  // Both links lead to something that is itself listed, so it is being a link that keeps them out.
  fs::create_symlink(managed() / "a.md", managed() / "link.md");
  fs::create_directory_symlink(managed() / "folder", managed() / "link-folder");
  // Each of the two invalid bytes comes back as U+FFFD, the bytes EF BF BD, so the entry is listed
  // under a changed name instead of failing the whole listing.
  test::write_text(managed() / "bad-\xFF\xFE-name.md", "x");  // not UTF-8

  EXPECT_EQ(listing(""), (std::vector<std::pair<std::string, bool>>{
                             {".hidden.md", false},
                             {".obsidian", true},
                             {"a.md", false},
                             {"b.py", false},
                             {"bad-\xEF\xBF\xBD\xEF\xBF\xBD-name.md", false},
                             {"folder", true},
                         }));
  EXPECT_EQ(error_of("notes_list", {{"relativePath", "a.md"}}), "Not a directory (os error 20)");
  EXPECT_EQ(error_of("notes_list", {{"relativePath", "nowhere"}}),
            "No such file or directory (os error 2)");
}

TEST_F(NoteFilesTest, ListingStopsAfterTwoThousandEntriesCountingSkippedOnes) {
  const fs::path big = managed() / "big";
  fs::create_directories(big);
  // 1,999 backups, which are never shown, plus kept.md make exactly 2,000 entries, the largest
  // folder accepted.
  for (int i = 0; i < 1999; ++i) test::write_text(big / ("n" + std::to_string(i) + ".bak"), "");
  test::write_text(big / "kept.md", "");
  EXPECT_EQ(listing("big").size(), 1u);  // exactly 2,000 entries
  // Entry 2,001 is a link, which would not be listed either, and still takes the folder over the
  // limit.
  fs::create_symlink(big / "kept.md", big / "one-more");
  EXPECT_EQ(error_of("notes_list", {{"relativePath", "big"}}),
            "Folder has more than 2,000 entries. Choose a smaller Notes folder.");
}

TEST_F(NoteFilesTest, ReadingNotesBackupsAndLimits) {
  test::write_text(managed() / "a.md", "hello \xE2\x9C\x93");
  EXPECT_EQ(call("notes_read", {{"relativePath", "a.md"}}).value(), "hello \xE2\x9C\x93");
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "missing.md"}}), "NOTE_NOT_FOUND");
  // A missing parent folder gives the same answer as a missing note, so callers have one case to
  // handle.
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "no/such/folder.md"}}), "NOTE_NOT_FOUND");
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "a.png"}}), "Unsupported note format");
  // An empty path has no extension, so it is refused for its format before anything is looked up.
  EXPECT_EQ(error_of("notes_read", {{"relativePath", ""}}), "Unsupported note format");

  // A missing or unreadable note falls back to its backup, silently.
  test::write_text(managed() / "gone.md.bak", "saved before");
  EXPECT_EQ(call("notes_read", {{"relativePath", "gone.md"}}).value(), "saved before");
  // These bytes are not valid UTF-8. Without a backup that is error 84; once binary.md.bak exists,
  // its text is returned instead.
  test::write_text(managed() / "binary.md", "\xFF\xFE");
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "binary.md"}}),
            "Invalid or incomplete multibyte or wide character (os error 84)");
  test::write_text(managed() / "binary.md.bak", "text again");
  EXPECT_EQ(call("notes_read", {{"relativePath", "binary.md"}}).value(), "text again");
  fs::create_directories(managed() / "dir.md");
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "dir.md"}}), "Is a directory (os error 21)");
  // Opening a pipe for reading normally blocks until a writer appears, and here none ever does.
  ASSERT_EQ(::mkfifo((managed() / "pipe.md").c_str(), 0600), 0);  // must not hang
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "pipe.md"}}),
            "Invalid argument (os error 22)");

  test::write_text(managed() / "max.md", std::string(kLimit, 'a'));
  EXPECT_EQ(call("notes_read", {{"relativePath", "max.md"}}).value().get<std::string>().size(),
            kLimit);
  test::write_text(managed() / "over.md", std::string(kLimit + 1, 'a'));
  // A usable backup is present and must not be used: the fallback covers missing and unreadable
  // notes, not oversized ones. Otherwise older text would appear in place of the current note.
  test::write_text(managed() / "over.md.bak", "small");
  EXPECT_EQ(error_of("notes_read", {{"relativePath", "over.md"}}), kTooLarge);
}

TEST_F(NoteFilesTest, AFolderNamedLikeANoteIsNotANote) {
  // An approved folder called "Journal.md", with a file beside it of the same name plus ".bak".
  const std::string journal = approve(home.root() / "Journal.md", "journal");
  // The reference alone names the approved folder itself, and this file is where the backup of a
  // note at that path would be. Falling back to it would read from outside the folder, so the
  // answer must be a refusal.
  test::write_text(home.root() / "Journal.md.bak", "outside the folder");
  EXPECT_EQ(error_of("notes_read", {{"relativePath", journal}}), "Choose a note file");
  EXPECT_EQ(error_of("notes_write", {{"relativePath", journal}, {"content", "x"}}),
            "Choose a note file");
}

TEST_F(NoteFilesTest, WritingCreatesFoldersKeepsABackupAndLeavesNoTemporary) {
  ASSERT_TRUE(write("Projects/2026/plan.md", "one"));
  // Backslashes separate folders too, so this reaches the same note and turns "one" into the
  // backup.
  ASSERT_TRUE(write("Projects\\2026\\plan.md", "two"));
  const fs::path note = managed() / "Projects" / "2026" / "plan.md";
  EXPECT_EQ(test::read_text(note), "two");
  EXPECT_EQ(test::read_text(note.string() + ".bak"), "one");
  EXPECT_FALSE(fs::exists(note.string() + ".tmp"));

  // Both sides of the limit: kLimit bytes are written in full, kLimit + 1 are refused and, as
  // checked below, leave no file.
  ASSERT_TRUE(write("max.md", std::string(kLimit, 'b')));
  EXPECT_EQ(fs::file_size(managed() / "max.md"), kLimit);
  EXPECT_EQ(write("too-big.md", std::string(kLimit + 1, 'b')).error(), kTooLarge);
  EXPECT_EQ(write("image.png", "x").error(), "Unsupported note format");
  EXPECT_EQ(write("new/image.png", "x").error(), "Unsupported note format");
  fs::create_directories(managed() / "dir.md");
  EXPECT_EQ(write("dir.md", "x").error(), "Is a directory (os error 21)");
  // Opening a pipe can block in this direction too, when nothing reads from it.
  ASSERT_EQ(::mkfifo((managed() / "pipe.md").c_str(), 0600), 0);  // must not hang
  EXPECT_EQ(write("pipe.md", "x").error(), "Invalid argument (os error 22)");
  // The refusal must come before the temporary file is made, or must clean it up.
  EXPECT_FALSE(fs::exists(managed() / "pipe.md.tmp"));
  EXPECT_FALSE(fs::exists(managed() / "too-big.md"));
  EXPECT_FALSE(fs::exists(managed() / "image.png"));
}

TEST_F(NoteFilesTest, ConflictsLeaveTheNoteAsItWas) {
  const fs::path note = managed() / "n.md";
  struct Case {
    const char* name;
    std::optional<std::string> on_disk;  // nothing: no file
    Json extra;
    std::optional<std::string> error;  // nothing: the write succeeds
  };
  // An expectation with no file on disk is a conflict, since the note was deleted meanwhile;
  // without one the same write creates the note. Bytes that are not text count as a change, not as
  // a decoding error. A null expectedContent equals no expectation, so "anything" is overwritten.
  const Case cases[] = {
      {"expected matches", "seen", {{"expectedContent", "seen"}}, std::nullopt},
      {"expected differs", "changed", {{"expectedContent", "seen"}}, kChanged},
      {"differs in one byte", "seen ", {{"expectedContent", "seen"}}, kChanged},
      {"deleted meanwhile", std::nullopt, {{"expectedContent", "seen"}}, kChanged},
      {"not text any more", "\xFF", {{"expectedContent", "seen"}}, kChanged},
      {"grown past the limit",
       std::string(kLimit + 1, 'g'),
       {{"expectedContent", "seen"}},
       "NOTE_CONFLICT: This file is now too large. Save your draft as a copy."},
      {"create only, exists",
       "there",
       {{"createOnly", true}},
       "A note with that name already exists"},
      {"create only, new", std::nullopt, {{"createOnly", true}}, std::nullopt},
      {"expected null is absent", "anything", {{"expectedContent", nullptr}}, std::nullopt},
      {"deleted, no expectation", std::nullopt, Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove(note);
    // An earlier successful case leaves a backup behind, which would trip the check below that a
    // refused write makes none.
    fs::remove(note.string() + ".bak");
    if (c.on_disk) test::write_text(note, *c.on_disk);
    auto reply = write("n.md", "draft", c.extra);
    if (c.error) {
      ASSERT_FALSE(reply.has_value()) << c.name;
      EXPECT_EQ(reply.error(), *c.error) << c.name;
      // Also covers "deleted meanwhile": a refused write must not bring the note back.
      EXPECT_EQ(fs::exists(note), c.on_disk.has_value()) << c.name;
      if (c.on_disk) EXPECT_EQ(test::read_text(note), *c.on_disk) << c.name;
      // A conflict has to be found before anything is prepared on disk, so neither sibling may
      // appear.
      EXPECT_FALSE(fs::exists(note.string() + ".tmp")) << c.name;
      EXPECT_FALSE(fs::exists(note.string() + ".bak")) << c.name;
    } else {
      ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
      EXPECT_EQ(test::read_text(note), "draft") << c.name;
    }
  }
}

TEST_F(NoteFilesTest, AFolderSwappedForALinkAfterTheChecksCannotRedirectAWrite) {
  const fs::path outside = home.root() / "outside";
  fs::create_directories(outside);
  test::write_text(outside / "n.md", "theirs");
  fs::create_directories(managed() / "sub");
  // The path passes the checks while "sub" is a real folder. Then the folder moves away and a link
  // to `outside` takes its name, so a write that simply reopened the path would land on their
  // n.md.
  notes::testing::set_after_checks_hook([&] {
    fs::rename(managed() / "sub", managed() / "sub-away");
    fs::create_directory_symlink(outside, managed() / "sub");
  });
  EXPECT_EQ(write("sub/n.md", "mine").error(), "Notes does not follow symbolic links");
  // Lists everything in the folder, so a stray ".tmp" or ".bak" beside n.md would show up as well.
  EXPECT_EQ(tree(outside), std::vector<std::string>{"n.md"});
  EXPECT_EQ(test::read_text(outside / "n.md"), "theirs");
}

TEST_F(NoteFilesTest, AFolderSwappedForALinkAfterTheChecksCannotRedirectADelete) {
  const fs::path outside = home.root() / "outside";
  test::write_text(outside / "n.md", "theirs");
  test::write_text(outside / "inner" / "deep.md", "deep");
  test::write_text(managed() / "sub" / "n.md", "mine");
  // `inner` exists on both sides of the later swap, so a deletion that carried on by name through
  // the link would find outside/inner to delete.
  fs::create_directories(managed() / "tree" / "inner");
  notes::testing::set_after_checks_hook([&] {
    fs::rename(managed() / "sub", managed() / "sub-away");
    fs::create_directory_symlink(outside, managed() / "sub");
  });
  // Here a parent folder became a link, and the removal is refused. Below, the item to be removed
  // is the link itself, and that succeeds.
  EXPECT_EQ(error_of("notes_remove", {{"relativePath", "sub/n.md"}}),
            "Notes does not follow symbolic links");
  // A folder being deleted that turns into a link loses only the link.
  notes::testing::set_after_checks_hook([&] {
    // This hook replaces the first one, so "sub" is not renamed a second time.
    fs::remove_all(managed() / "tree");
    fs::create_directory_symlink(outside, managed() / "tree");
  });
  EXPECT_TRUE(call("notes_remove", {{"relativePath", "tree"}}).has_value());
  // Asks about the link itself; fs::exists would follow it and report on its target.
  EXPECT_FALSE(exists_no_follow(managed() / "tree"));
  EXPECT_EQ(tree(outside), (std::vector<std::string>{"inner", "inner/deep.md", "n.md"}));
}

TEST_F(NoteFilesTest, RemovingNotesTheirSiblingsAndFolders) {
  for (const char* name : {"n.md", "n.md.bak", "n.md.tmp", "n.md.bak.tmp"}) {
    test::write_text(managed() / name, "x");
  }
  ASSERT_TRUE(call("notes_remove", {{"relativePath", "n.md"}}));
  // The note goes together with its ".bak" and ".tmp". The doubled ending is not one of its
  // siblings and stays.
  EXPECT_EQ(tree(managed()), std::vector<std::string>{"n.md.bak.tmp"});

  const fs::path outside = home.root() / "outside";
  test::write_text(outside / "keep.md", "keep");
  test::write_text(managed() / "folder" / "a" / "b.md", "x");
  // One link to a folder and one to a file, at different depths. Deleting the tree must remove the
  // links without going into what they point to.
  fs::create_directory_symlink(outside, managed() / "folder" / "a" / "link");
  fs::create_symlink(outside / "keep.md", managed() / "folder" / "file-link.md");
  ASSERT_TRUE(call("notes_remove", {{"relativePath", "folder"}}));
  EXPECT_FALSE(fs::exists(managed() / "folder"));
  EXPECT_EQ(test::read_text(outside / "keep.md"), "keep");

  // Removing what is not there succeeds with null, even when the parent folder is missing too, so
  // a repeated removal does no harm.
  EXPECT_EQ(call("notes_remove", {{"relativePath", "missing.md"}}).value(), Json(nullptr));
  EXPECT_EQ(call("notes_remove", {{"relativePath", "no/such/x.md"}}).value(), Json(nullptr));
  const auto ref = approve(home.root() / "Approved", "notes-1");
  // Three spellings of a root: empty for the managed folder, and the approved reference with and
  // without a trailing slash.
  for (const std::string& root : {std::string(), ref, ref + "/"}) {
    EXPECT_EQ(error_of("notes_remove", {{"relativePath", root}}), "Cannot delete a Notes root")
        << root;
  }
  EXPECT_TRUE(fs::exists(managed()));
  EXPECT_TRUE(fs::exists(home.root() / "Approved"));
}

TEST_F(NoteFilesTest, CreatingFolders) {
  // Mixed separators, and all three levels are created in one call.
  ASSERT_TRUE(call("notes_create_dir", {{"relativePath", "a/b\\c"}}));
  EXPECT_TRUE(fs::is_directory(managed() / "a" / "b" / "c"));
  EXPECT_TRUE(call("notes_create_dir", {{"relativePath", "a/b"}}));  // exists: fine
  // The empty path is the managed folder itself, which already exists, so this succeeds although
  // removing the same path is refused.
  EXPECT_TRUE(call("notes_create_dir", {{"relativePath", ""}}));
  // "con" is a reserved device name on Windows. The name is refused here as well, and as a middle
  // component, not only as the last one.
  EXPECT_EQ(error_of("notes_create_dir", {{"relativePath", "a/con/x"}}),
            "Choose a regular Windows file or folder name");
  EXPECT_FALSE(fs::exists(managed() / "a" / "con"));
  // A file in the way is reported, not taken for the folder.
  test::write_text(managed() / "note.md", "x");
  EXPECT_EQ(error_of("notes_create_dir", {{"relativePath", "note.md"}}),
            "Not a directory (os error 20)");
}

TEST_F(NoteFilesTest, OpeningNotesInOtherPrograms) {
  test::write_text(managed() / "doc.md", "x");
  test::write_text(managed() / "script.py", "x");
  test::write_text(managed() / "data.png", "x");
  fs::create_directories(managed() / "dir.md");
  // The launcher must receive a full path with links resolved, not the relative one from the
  // request.
  const std::string doc = (fs::canonical(managed()) / "doc.md").string();

  ASSERT_TRUE(call("notes_open_external", {{"relativePath", "doc.md"}}));
  EXPECT_EQ(host.launcher.opened, std::vector<std::string>{doc});
  // With no custom editor, a script is refused instead of being handed to the system's default
  // program, which might run it.
  EXPECT_EQ(error_of("notes_open_external", {{"relativePath", "script.py"}}),
            "Set a custom text editor to open source-code notes safely");
  // Four different reasons share one message: an unsupported format, a folder with a note's name,
  // a missing note and an empty path.
  for (const char* path : {"data.png", "dir.md", "missing.md", ""}) {
    EXPECT_EQ(error_of("notes_open_external", {{"relativePath", path}}),
              "Choose a supported note file")
        << path;
  }
  // The launcher's own text must not reach the user; a fixed message with advice replaces it.
  host.launcher.fail_with = "no handler";
  EXPECT_EQ(error_of("notes_open_external", {{"relativePath", "doc.md"}}),
            "The system could not open this note. Set a default app or choose a custom editor.");
  host.launcher.fail_with.reset();

  // The space is deliberate: the editor's path has to arrive as one argument and not be split into
  // two.
  const fs::path editor = home.root() / "my editor";
  test::write_text(editor, "#!/bin/sh\n");
  // Gives the owner the execute bit, which the editor needs; taking it away further down is enough
  // to make it unavailable.
  fs::permissions(editor, fs::perms::owner_all);
  // Loads, changes one field and saves, so the other stored locations are kept.
  auto locations = notes::load_notes_locations();
  locations->editor = editor.string();
  ASSERT_TRUE(notes::save_notes_locations(*locations));
  ASSERT_TRUE(call("notes_open_external", {{"relativePath", "script.py"}}));
  // Exactly one program start, with the editor first and the note second. The same script was
  // refused above when no editor was set.
  EXPECT_EQ(host.launcher.spawned,
            (std::vector<std::vector<std::string>>{
                {editor.string(), (fs::canonical(managed()) / "script.py").string()}}));

  fs::permissions(editor, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(error_of("notes_open_external", {{"relativePath", "doc.md"}}),
            "The configured editor is unavailable. Choose it again in Notes settings.");
  // doc.md could be opened by the system at the start of this test. With an editor configured but
  // gone, there is no return to the default program, only the error.
  fs::remove(editor);
  EXPECT_EQ(error_of("notes_open_external", {{"relativePath", "doc.md"}}),
            "The configured editor is unavailable. Choose it again in Notes settings.");
}

TEST_F(NoteFilesTest, APoisonedNotesLockRefusesWrites) {
  // The child process keeps the poisoned lock away from other tests. An exception passing through
  // the guard poisons it; after that a write and a change of location must both fail with the same
  // message. Exit code 0 reports that both did, so any other outcome fails the test.
  EXPECT_EXIT(
      {
        try {
          auto guard = storage::lock_or_error(notes::notes_lock());
          throw std::runtime_error("a holder fails");
        } catch (const std::runtime_error&) {
        }
        auto reply = write("n.md", "x");
        auto changed = call("notes_use_managed");
        const bool ok = !reply && reply.error() == "poisoned lock: another task failed inside" &&
                        !changed && changed.error() == reply.error();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace oxle::test
