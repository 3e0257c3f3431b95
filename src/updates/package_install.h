// Installing a verified package into the per-user install: unpacked from memory into a new
// folder beside the running one, checked, flushed, and switched to by replacing the `current`
// link in one rename, so a failure at any step leaves the old install whole.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "updates/copy_kind.h"

namespace oxle::updates {

struct UnpackLimits {
  std::uint64_t max_bytes = 1ull << 30;  // all files together, unpacked
  std::size_t max_entries = 20000;
};

// Unpacks a gzip-compressed tar held in memory into the existing, empty folder `destination`.
// Every entry lies under one top folder, which is dropped; only regular files and folders are
// taken (no links, devices or fifos), no entry may leave the folder, and files get plain
// permissions (0755 when executable, else 0644) with no owner, set-id bits or attributes from
// the package.
std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> package,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits = {});

// Unpacks `package` into a new folder of `install.root`, checks that it holds the program, the
// marker and `version`, flushes it to disk and points `current` at it. On failure the new
// folder is removed and `current` is untouched.
std::expected<void, std::string> install_package(const SelfUpdatingInstall& install,
                                                 std::span<const std::uint8_t> package,
                                                 std::string_view version);

// Points `current` back at the running folder (when the new program could not be started).
std::expected<void, std::string> restore_current(const SelfUpdatingInstall& install);

// Run by the version that `current` names once it has started: removes the folders of earlier
// versions and what an interrupted install left behind.
void remove_previous_versions(const SelfUpdatingInstall& install);

}  // namespace oxle::updates
