/*
 * Builds update packages in memory as gzip-compressed tars and checks what reaches the disk when
 * they are unpacked and installed. The Unpack tests call unpack_package alone on a folder made for
 * the purpose, and cover entry paths, entry kinds, permissions and the size limit. The Install
 * tests call install_package on a 0.5.0 layout and read the result through `current`, which
 * resolves to the folder of one version. A successful install moves `current` and leaves the old
 * folder, which goes only when remove_previous_versions runs for the new version. A refused
 * package must leave neither a changed `current` nor extra folders.
 */
#include "updates/package_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install_fixture.h"
#include "support/update_fixtures.h"

namespace oxle::updates {
namespace {

namespace fs = std::filesystem;
using test::program_entries;
using test::read_text;
using test::tar_gz;
using test::TarEntry;

// "ok", or the failure's text, so a failing check shows why.
std::string outcome(const std::expected<void, std::string>& result) {
  return result ? "ok" : result.error();
}

class Unpack : public test::InstallTest {
 protected:
  // Creating a folder that already exists is not an error, so this can be called again, and after
  // a remove_all it gives an empty folder.
  fs::path target() {
    const fs::path dir = root / "unpacked";
    fs::create_directories(dir);
    return dir;
  }
};

TEST_F(Unpack, DropsTheTopFolderAndGivesPlainPermissions) {
  auto entries = program_entries("0.6.0", "oxle-0.6.0-linux-x86_64");
  // Modes are not copied from the package as they stand: 04755 must lose its set-user-ID bit and
  // become 0755, and 0600 below must become 0644.
  entries.push_back({"oxle-0.6.0-linux-x86_64/share/setuid", "x", 04755});
  // The leading "./" must not count as a top folder, or this entry would be refused for not
  // sharing the folder of the others.
  entries.push_back({"./oxle-0.6.0-linux-x86_64/share/private", "x", 0600});
  const fs::path dir = target();
  ASSERT_EQ(outcome(unpack_package(tar_gz(entries), dir)), "ok");
  EXPECT_EQ(read_text(dir / "version"), "0.6.0\n");
  EXPECT_EQ(read_text(dir / "share/notes.txt"), "notes");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "oxle").c_str(), &st), 0);
  // The mask 07777 drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so
  // a leftover 04000 would show here.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((dir / "share/setuid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((dir / "share/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(Unpack, RefusesEntriesThatAreNotPlainOrLeaveTheFolder) {
  // The path lies inside the test's own home, so a file written there by mistake can be looked for
  // after the loop.
  const std::string outside = (home.root() / "outside").string();
  struct Case {
    std::string name;
    TarEntry entry;
    std::string error;
  };
  // Links are refused for their kind and not for their target: the hard link points at a file
  // inside the package and is refused all the same.
  const std::vector<Case> cases = {
      {"dot-dot",
       {"oxle/../../escaped", "x"},
       "the entry \"oxle/../../escaped\" leaves its folder"},
      {"absolute", {outside, "x"}, "the entry \"" + outside + "\" is an absolute path"},
      {"link out",
       {"oxle/share/link", "", 0777, 'l', outside},
       "the entry \"oxle/share/link\" is not a plain file or folder"},
      {"relative link",
       {"oxle/share/up", "", 0777, 'l', "../.."},
       "the entry \"oxle/share/up\" is not a plain file or folder"},
      {"hard link",
       {"oxle/share/hard", "", 0644, 'h', "oxle/version"},
       "the entry \"oxle/share/hard\" is not a plain file or folder"},
      {"second top folder", {"other/file", "x"}, "its entries do not share one top folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One bad entry is added to an otherwise good package, so the refusal can only come from that
    // entry.
    auto entries = program_entries("0.6.0");
    entries.push_back(c.entry);
    const fs::path dir = target();
    EXPECT_EQ(outcome(unpack_package(tar_gz(entries), dir)),
              "The update package could not be unpacked: " + c.error);
    // Whatever a refused package left behind is removed, so the next case starts with an empty
    // folder.
    fs::remove_all(dir);
  }
  // The error text alone would not show that a file was written before the refusal, so the disk is
  // checked too.
  EXPECT_FALSE(fs::exists(home.root() / "escaped"));
  EXPECT_FALSE(fs::exists(home.root() / "outside"));

  const fs::path dir = target();
  // Dropping the first part of "loose-file" would leave no name to write to, so a file at the top
  // level is refused.
  EXPECT_EQ(unpack_package(tar_gz({{"loose-file", "x"}}), dir),
            std::unexpected(std::string("The update package could not be unpacked: the entry "
                                        "\"loose-file\" is not inside its folder")));
  const auto garbage = test::to_bytes("this is not a gzip tar");
  EXPECT_FALSE(unpack_package(garbage, dir));
  // Half a package still has a valid gzip start, so this failure has to come from the early end
  // and not from the first bytes.
  auto cut = tar_gz(program_entries("0.6.0"));
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(unpack_package(cut, dir));
  // The limit applies to the unpacked size: "0.6.0\n" in version and "notes" in share/notes.txt
  // are already 6 + 5 = 11 bytes, one more than allowed.
  UnpackLimits small{.max_bytes = 10};
  EXPECT_EQ(
      unpack_package(tar_gz(program_entries("0.6.0")), dir, small),
      std::unexpected(std::string(
          "The update package could not be unpacked: it unpacks to more than the size allowed")));
}

using Install = test::InstallTest;

TEST_F(Install, SwitchesCurrentToTheNewFolderAndKeepsTheOldOne) {
  const auto before = install();
  ASSERT_EQ(outcome(install_package(before, tar_gz(program_entries("0.6.0")), "0.6.0")), "ok");
  EXPECT_EQ(current_target(), "0.6.0");
  EXPECT_EQ(read_text(root / "current/version"), "0.6.0\n");
  EXPECT_TRUE(fs::exists(running / "oxle"));
  // The path was fixed before the install and goes through `current`, so whoever kept it now
  // starts 0.6.0.
  EXPECT_EQ(fs::canonical(before.stable_program), fs::canonical(root / "0.6.0/oxle"));

  // The new version, once started, removes the old folder and leftovers, and nothing else.
  fs::create_directories(root / ".incoming-abc123/x");
  // A folder with a name of the user's own must survive the cleanup, unlike 0.5.0 and the
  // .incoming- folder.
  fs::create_directories(root / "notes-of-the-user");
  // The same root seen from the new version: with 0.6.0 as its own version, 0.5.0 counts as a
  // previous one.
  SelfUpdatingInstall started{root, "0.6.0", root / "current/oxle"};
  remove_previous_versions(started);
  EXPECT_FALSE(fs::exists(running));
  EXPECT_FALSE(fs::exists(root / ".incoming-abc123"));
  EXPECT_TRUE(fs::exists(root / "notes-of-the-user"));
  EXPECT_TRUE(fs::exists(root / "0.6.0/oxle"));
  EXPECT_EQ(current_target(), "0.6.0");
}

TEST_F(Install, AFailureLeavesTheOldInstallWhole) {
  auto no_program = program_entries("0.6.0");
  // The positions depend on the order in program_entries: entry 1 is the program and entry 2 the
  // marker. If that order changes, these cases no longer test what their names say.
  no_program.erase(no_program.begin() + 1);
  auto no_marker = program_entries("0.6.0");
  no_marker.erase(no_marker.begin() + 2);
  auto not_executable = program_entries("0.6.0");
  not_executable[1].mode = 0644;
  auto link = program_entries("0.6.0");
  link.push_back({"oxle/share/link", "", 0777, 'l', "/etc"});
  struct Case {
    std::string name;
    test::Bytes package;
    std::string version;
    std::string error;
  };
  const std::string no_oxle = "The update package does not hold the Oxle program for this install.";
  const std::vector<Case> cases = {
      {"no program", tar_gz(no_program), "0.6.0", no_oxle},
      {"no marker", tar_gz(no_marker), "0.6.0", no_oxle},
      {"program not executable", tar_gz(not_executable), "0.6.0", no_oxle},
      {"another version inside", tar_gz(program_entries("0.7.0")), "0.6.0",
       "The update package holds version 0.7.0 instead of 0.6.0."},
      {"a link", tar_gz(link), "0.6.0",
       "The update package could not be unpacked: the entry \"oxle/share/link\" is not a plain "
       "file or folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(install_package(install(), c.package, c.version)), c.error);
    EXPECT_EQ(current_target(), "0.5.0");
    // The sorted list of names also catches a half-unpacked folder left beside the install.
    // Sorting is needed because directory order is unspecified.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0.5.0", "current"}));
  }
}

TEST_F(Install, ALeftoverFolderOfTheSameVersionIsReplacedAndCurrentCanBeRestored) {
  // The stale file is there before the install; unpacking over the old folder instead of replacing
  // it would leave the file among the new ones.
  test::write_text(root / "0.6.0/stale", "from an interrupted attempt");
  ASSERT_TRUE(install_package(install(), tar_gz(program_entries("0.6.0")), "0.6.0"));
  EXPECT_FALSE(fs::exists(root / "0.6.0/stale"));
  // Going back works because the install kept the 0.5.0 folder; only `current` has to change.
  SelfUpdatingInstall old{root, "0.5.0", root / "current/oxle"};
  ASSERT_TRUE(restore_current(old));
  EXPECT_EQ(current_target(), "0.5.0");
}

}  // namespace
}  // namespace oxle::updates
