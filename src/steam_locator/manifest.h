// One app manifest (steamapps/appmanifest_<id>.acf) mapped from its parsed text.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "steam_formats/vdf_text.h"

namespace oxle::steam {

struct InstalledDepot {
  std::uint64_t manifest = 0;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> dlc_app_id;
};

// Only app_id, install_dir, name and state_flags are used; the rest is read so that a malformed
// value anywhere makes the manifest unreadable.
struct AppManifest {
  std::uint32_t app_id = 0;
  std::string install_dir;
  std::optional<std::string> name;
  std::optional<std::uint64_t> last_owner;
  std::optional<std::uint64_t> universe;
  std::optional<std::string> launcher_path;
  std::optional<std::uint64_t> state_flags;
  std::optional<std::int64_t> last_updated;
  std::map<std::string, std::uint64_t> counters;  // UpdateResult, SizeOnDisk, buildid, ...
  std::optional<std::uint64_t> auto_update_behavior;
  std::optional<std::uint64_t> allow_other_downloads_while_running;
  std::optional<std::int64_t> scheduled_auto_update;
  std::optional<bool> full_validate_before_next_update;
  std::optional<bool> full_validate_after_next_update;
  std::map<std::uint64_t, InstalledDepot> installed_depots;
  std::map<std::uint64_t, InstalledDepot> staged_depots;
  std::map<std::string, std::string> user_config;
  std::map<std::string, std::string> mounted_config;
  std::map<std::uint64_t, std::string> install_scripts;
  std::map<std::uint64_t, std::uint64_t> shared_depots;
};

// The installed bit of StateFlags.
inline constexpr std::uint64_t kStateFullyInstalled = 4;

// Maps the root pair's value of a manifest; any missing, repeated or malformed key is an error.
std::expected<AppManifest, std::string> manifest_from_vdf(const VdfValue& root);

}  // namespace oxle::steam
