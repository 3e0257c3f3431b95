// The one-time import of the earlier desktop layout (an `oxle` folder on the Desktop).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oxle::workspace {

inline constexpr std::string_view kMigrationMarker = "legacy-desktop-migration-v1.json";

// Copies what the legacy folder holds into `data_root` without overwriting anything, merges the
// legacy settings and writes the marker into `config_dir`. Finding no legacy folder does nothing.
std::expected<void, std::string> migrate_legacy_desktop(const std::filesystem::path& config_dir,
                                                        const std::filesystem::path& data_root);

#ifdef OXLE_TEST_HOOKS
// Test hooks of the migration's file copy; built into test builds only.
namespace testing {
// From now on a copy fails with an input/output error once it has written `bytes` bytes of a
// file (nothing turns this off).
void fail_copies_after(std::optional<std::size_t> bytes);
// Runs `hook` with the destination just before a copied file takes its name (nothing: off).
void before_copy_moves(std::function<void(const std::filesystem::path& destination)> hook);
}  // namespace testing
#endif

}  // namespace oxle::workspace
