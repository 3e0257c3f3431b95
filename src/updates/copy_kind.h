// Which copy of Oxle this is, as far as updates go. Only the per-user package updates itself,
// and it is recognised by a positive sign: a marker beside the program that no other package
// ships, inside the layout its install script makes, in a folder the user may write.
//
//   <root>/current -> <folder>         the link the desktop entry's path goes through
//   <root>/<folder>/oxle               the program
//   <root>/<folder>/Oxle.self-update   the marker
//   <root>/<folder>/version            the version the folder holds
//
// Every other copy (the system package, a build tree, a portable copy) is updated another way,
// which its text names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::updates {

inline constexpr std::string_view kSelfUpdateMarker = "Oxle.self-update";
inline constexpr std::string_view kProgramName = "oxle";
inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kVersionFile = "version";

// A per-user install that updates itself.
struct SelfUpdatingInstall {
  std::filesystem::path root;            // canonical; holds `current` and the version folders
  std::string running_folder;            // the folder name of the running program
  std::filesystem::path stable_program;  // root/current/oxle, the path the desktop entry names
};

enum class CopyKind {
  SelfUpdating,   // the per-user package
  NoReleaseKey,   // built without a release key: updates are off
  Portable,       // Oxle.portable beside the program
  SystemPackage,  // under /usr, owned by the package manager
  NotWritable,    // the per-user package in a folder the user may not write
  Unrecognised,   // the marker is there but the layout around it is not the install script's
  Other,          // a build tree, a hand-made install, an unknown path
};

struct CopyCheck {
  CopyKind kind = CopyKind::Other;
  std::optional<SelfUpdatingInstall> install;  // for SelfUpdating
  std::filesystem::path folder;                // the folder the text names, where it names one
};

// Classifies the copy whose program is `executable` (canonical, as the system reports the
// running program; nothing when it cannot tell).
CopyCheck classify_copy(const std::optional<std::filesystem::path>& executable,
                        bool has_release_key);

// What the update commands answer on a copy that does not update itself: the copy's kind and
// how it is updated instead. Empty for SelfUpdating.
std::string how_updated_text(const CopyCheck& copy);

}  // namespace oxle::updates
