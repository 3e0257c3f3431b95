// The one-time import of the earlier desktop layout (an `oxle` folder on the Desktop).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace oxle::workspace {

inline constexpr std::string_view kMigrationMarker = "legacy-desktop-migration-v1.json";

// Copies what the legacy folder holds into `data_root` without overwriting anything, merges the
// legacy settings and writes the marker into `config_dir`. Finding no legacy folder does nothing.
std::expected<void, std::string> migrate_legacy_desktop(const std::filesystem::path& config_dir,
                                                        const std::filesystem::path& data_root);

}  // namespace oxle::workspace
