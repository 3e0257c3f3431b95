/*
 * Sorts the running program into a copy kind from the files around it, then words that kind for
 * the user. classify_copy runs its tests in a fixed order and the first match decides;
 * how_updated_text turns the result into a sentence and reads the folder only for NotWritable.
 * Nothing is kept between calls, so a later call sees the disk as it is then.
 */
#include "updates/copy_kind.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/nofollow.h"
#include "storage/paths.h"

namespace oxle::updates {
namespace {

namespace fs = std::filesystem;

// lstat does not follow a link, so a symbolic link with the marker's name does not count, nor does
// a directory.
bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Any kind of entry counts, a directory too; stat follows links, so a dangling one counts as
// nothing.
bool anything_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

constexpr std::string_view kRequirement = "In-app updates require the per-user install of Oxle.";

}  // namespace

CopyCheck classify_copy(const std::optional<fs::path>& executable, bool has_release_key) {
  if (!has_release_key) return {CopyKind::NoReleaseKey, std::nullopt, {}};
  if (!executable) return {};
  const fs::path folder = executable->parent_path();
  if (anything_at(folder / storage::kPortableMarker))
    return {CopyKind::Portable, std::nullopt, folder};
  // Tested after the portable marker, so a folder holding both is Portable.
  if (is_plain_file(folder / kSelfUpdateMarker)) {
    // For root/1.2.0/oxle, folder is root/1.2.0 and its parent is the root that holds the link.
    const fs::path root = folder.parent_path();
    // The running program must be the one the stable path reaches.
    const auto current = platform::canonical_path(root / kCurrentLink);
    const auto canonical_root = platform::canonical_path(root);
    // The executable path is already canonical, so comparing it with the resolved link needs no
    // further lookup.
    if (!current || fs::path(*current) != folder || !canonical_root ||
        executable->filename() != kProgramName)
      return {CopyKind::Unrecognised, std::nullopt, folder};
    // Adding or renaming entries in a directory takes both write and search permission on it.
    if (::access(canonical_root->c_str(), W_OK | X_OK) != 0)
      return {CopyKind::NotWritable, std::nullopt, *canonical_root};
    const fs::path base(*canonical_root);
    return {
        CopyKind::SelfUpdating,
        SelfUpdatingInstall{base, folder.filename().string(), base / kCurrentLink / kProgramName},
        base};
  }
  const std::string path = executable->string();
  // The closing slash keeps a path such as /usrdata/oxle from matching; /usr/local/ falls through
  // to Other.
  if (path.starts_with("/usr/") && !path.starts_with("/usr/local/"))
    return {CopyKind::SystemPackage, std::nullopt, folder};
  return {CopyKind::Other, std::nullopt, folder};
}

std::string how_updated_text(const CopyCheck& copy) {
  switch (copy.kind) {
    case CopyKind::SelfUpdating:
      return {};
    case CopyKind::NoReleaseKey:
      return "This build of Oxle was made without a release key, so it does not update itself. "
             "Install a released package of Oxle to get updates.";
    case CopyKind::Portable:
      return fmt::format(
          "{} This portable copy is updated by replacing its folder with a newer "
          "release.",
          kRequirement);
    case CopyKind::SystemPackage:
      return fmt::format(
          "{} This copy was installed by the system's package manager, which "
          "updates it.",
          kRequirement);
    case CopyKind::NotWritable:
      return fmt::format(
          "{} Its folder {} cannot be written by your user; give your user write "
          "access to it, or reinstall Oxle with its install script.",
          kRequirement, copy.folder.string());
    case CopyKind::Unrecognised:
      return fmt::format(
          "{} This copy was moved out of the layout its install script made; "
          "reinstall Oxle with its install script.",
          kRequirement);
    case CopyKind::Other:
      break;
  }
  return fmt::format("{} This copy is updated by installing a newer build in its place.",
                     kRequirement);
}

}  // namespace oxle::updates
