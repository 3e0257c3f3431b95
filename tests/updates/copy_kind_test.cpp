/*
 * Tests how a running copy of the program is sorted into a kind and which update advice each kind
 * gives. The layout test starts from the fixture's valid install and changes one thing at a time,
 * undoing a change before the next where it would disturb later checks. The text test needs no
 * files, as it builds the classification by hand.
 */
#include "updates/copy_kind.h"

#include <gtest/gtest.h>

#include "install_fixture.h"

namespace oxle::updates {
namespace {

namespace fs = std::filesystem;
using Copies = test::InstallTest;

TEST_F(Copies, OnlyThePerUserPackageInItsLayoutUpdatesItself) {
  const auto self = classify();
  ASSERT_EQ(self.kind, CopyKind::SelfUpdating);
  EXPECT_EQ(self.install->root, root);
  EXPECT_EQ(self.install->running_folder, "0.5.0");
  EXPECT_EQ(self.install->stable_program, root / "current/oxle");
  EXPECT_EQ(how_updated_text(self), "");

  // The layout is still intact here, so the missing key alone decides the result.
  EXPECT_EQ(classify(false).kind, CopyKind::NoReleaseKey);

  // `current` naming another folder: this program is not the one the desktop entry starts.
  fs::create_directories(root / "0.4.0");
  // The link has to be removed first, because creating a symlink fails when the name already
  // exists.
  fs::remove(root / "current");
  fs::create_directory_symlink("0.4.0", root / "current");
  EXPECT_EQ(classify().kind, CopyKind::Unrecognised);
  fs::remove(root / "current");
  fs::create_directory_symlink("0.5.0", root / "current");

  // Oxle.self-update is still in the folder, so this also shows that the portable marker takes
  // precedence over it.
  test::write_text(running / "Oxle.portable", "");
  EXPECT_EQ(classify().kind, CopyKind::Portable);
  fs::remove(running / "Oxle.portable");

  fs::remove(running / "Oxle.self-update");
  fs::create_directory(running / "Oxle.self-update");  // a folder is not the marker
  EXPECT_EQ(classify().kind, CopyKind::Other);

  // These paths are passed in directly, so the marker folder left above has no influence. /usr/bin
  // counts as the package manager's place while /usr/local/bin does not, and an unknown program
  // path falls back to Other.
  EXPECT_EQ(classify_copy(fs::path("/usr/bin/oxle"), true).kind, CopyKind::SystemPackage);
  EXPECT_EQ(classify_copy(fs::path("/usr/local/bin/oxle"), true).kind, CopyKind::Other);
  EXPECT_EQ(classify_copy(std::nullopt, true).kind, CopyKind::Other);
}

TEST_F(Copies, EachOtherCopyNamesHowItIsUpdated) {
  const std::string needs = "In-app updates require the per-user install of Oxle. ";
  EXPECT_EQ(how_updated_text({CopyKind::SystemPackage}),
            needs + "This copy was installed by the system's package manager, which updates it.");
  EXPECT_EQ(how_updated_text({CopyKind::Portable}),
            needs + "This portable copy is updated by replacing its folder with a newer release.");
  EXPECT_EQ(how_updated_text({CopyKind::Other}),
            needs + "This copy is updated by installing a newer build in its place.");
  EXPECT_EQ(how_updated_text({CopyKind::NoReleaseKey}),
            "This build of Oxle was made without a release key, so it does not update itself. "
            "Install a released package of Oxle to get updates.");
  // This is the one text here that depends on data besides the kind: the folder is woven into the
  // advice.
  EXPECT_EQ(how_updated_text({CopyKind::NotWritable, std::nullopt, "/opt/oxle"}),
            needs +
                "Its folder /opt/oxle cannot be written by your user; give your user write "
                "access to it, or reinstall Oxle with its install script.");
}

}  // namespace
}  // namespace oxle::updates
