/*
 * Converts a parsed app manifest into an AppManifest, checking each value on the way.
 * manifest_from_vdf walks the top-level keys once, skips those it does not know, and sends each
 * known one through a converter for its type; nested objects go through as_map, which applies a
 * key and a value converter to every entry. Conversion is all or nothing: the first known key with
 * a bad or repeated value ends it with a message naming a key, and no partly filled manifest is
 * returned.
 */
#include "steam_locator/manifest.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "steam_locator/numbers.h"

namespace oxle::steam {
namespace {

using Failure = std::unexpected<std::string>;

// Returns the unexpected wrapper itself, which converts to whichever expected type the calling
// converter returns.
Failure bad(std::string_view key, std::string_view what) {
  return std::unexpected(fmt::format("{}: {}", key, what));
}

// The single value of a key; a key given twice is an error.
std::expected<const VdfValue*, std::string> single(std::string_view key,
                                                    const std::vector<VdfValue>& values) {
  // The parsed tree keeps every value of a repeated key in one vector, so a repeat shows up as a
  // size other than one.
  if (values.size() != 1) return bad(key, "duplicate key");
  return &values.front();
}

std::expected<std::string, std::string> as_text(std::string_view key, const VdfValue& v) {
  if (const std::string* t = v.text()) return *t;
  return bad(key, "expected a text");
}

std::expected<std::uint64_t, std::string> as_u64(std::string_view key, const VdfValue& v) {
  const std::string* t = v.text();
  // An object in a number's place gives "expected a number"; text that does not parse gives
  // "invalid number".
  if (!t) return bad(key, "expected a number");
  if (auto n = parse_u64(*t)) return *n;
  return bad(key, "invalid number");
}

std::expected<std::uint32_t, std::string> as_u32(std::string_view key, const VdfValue& v) {
  const std::string* t = v.text();
  if (!t) return bad(key, "expected a number");
  if (auto n = parse_u32(*t)) return *n;
  return bad(key, "invalid number");
}

// Seconds since the epoch; the value must fit the system's time type.
std::expected<std::int64_t, std::string> as_time(std::string_view key, const VdfValue& v) {
  auto n = as_u64(key, v);
  if (!n) return std::unexpected(n.error());
  // Checked before the cast, which would turn larger values negative: 9223372036854775807 is
  // accepted, 9223372036854775808 is refused.
  if (*n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return bad(key, "Exceeded max time");
  return static_cast<std::int64_t>(*n);
}

// Only the exact texts "0" and "1" pass; "2", "01" or an object is an error.
std::expected<bool, std::string> as_flag(std::string_view key, const VdfValue& v) {
  const std::string* t = v.text();
  if (t && *t == "0") return false;
  if (t && *t == "1") return true;
  return bad(key, "expected 0 or 1");
}

// The pointer leads into the parsed tree, so it is good only as long as that tree lives.
std::expected<const VdfObject*, std::string> as_object(std::string_view key, const VdfValue& v) {
  if (const VdfObject* o = v.object()) return o;
  return bad(key, "expected an object");
}

std::expected<InstalledDepot, std::string> as_depot(std::string_view key, const VdfValue& v) {
  auto object = as_object(key, v);
  if (!object) return std::unexpected(object.error());
  InstalledDepot depot;
  bool has_manifest = false, has_size = false;
  for (const auto& [name, values] : (*object)->entries) {
    // Other names are skipped before the duplicate check, so repeating one of them does not fail
    // the depot.
    if (name != "manifest" && name != "size" && name != "dlcappid") continue;
    auto one = single(name, values);
    if (!one) return std::unexpected(one.error());
    if (name == "dlcappid") {
      auto id = as_u32(name, **one);
      if (!id) return std::unexpected(id.error());
      // This field is optional: its absence is not an error, unlike the two below.
      depot.dlc_app_id = *id;
      continue;
    }
    auto n = as_u64(name, **one);
    if (!n) return std::unexpected(n.error());
    (name == "manifest" ? depot.manifest : depot.size) = *n;
    (name == "manifest" ? has_manifest : has_size) = true;
  }
  // Presence is tracked apart from the value, so a size of "0" is accepted while a depot with no
  // size is refused.
  if (!has_manifest) return bad(key, "missing manifest");
  if (!has_size) return bad(key, "missing size");
  return depot;
}

// An object whose keys and values each convert by `key_of` and `value_of`.
template <typename Map, typename KeyOf, typename ValueOf>
std::expected<Map, std::string> as_map(std::string_view key, const VdfValue& v, KeyOf key_of,
                                       ValueOf value_of) {
  auto object = as_object(key, v);
  if (!object) return std::unexpected(object.error());
  Map out;
  for (const auto& [name, values] : (*object)->entries) {
    auto one = single(name, values);
    if (!one) return std::unexpected(one.error());
    auto k = key_of(name);
    // A bad key is reported under the outer name and a bad value under its own. In SharedDepots,
    // the key "abc" gives "SharedDepots: invalid key", while the value "x" under "7" gives "7:
    // invalid number".
    if (!k) return bad(key, "invalid key");
    auto value = value_of(name, **one);
    if (!value) return std::unexpected(value.error());
    // Should two different names convert to the same key, emplace keeps the first.
    out.emplace(std::move(*k), std::move(*value));
  }
  return out;
}

// Never fails; the optional is there so that as_map can test text and number keys alike.
std::optional<std::string> text_key(const std::string& name) { return name; }
std::optional<std::uint64_t> number_key(const std::string& name) { return parse_u64(name); }

// These keys share one map in the manifest, stored under their own names, so adding a name here is
// enough to have it read.
constexpr std::array<std::string_view, 9> kCounters = {
    "UpdateResult",  "SizeOnDisk",   "buildid",     "BytesToDownload", "BytesDownloaded",
    "BytesToStage",  "BytesStaged",  "StagingSize", "TargetBuildID"};

}  // namespace

std::expected<AppManifest, std::string> manifest_from_vdf(const VdfValue& root) {
  const VdfObject* object = root.object();
  if (!object) return std::unexpected(std::string("the manifest is not an object"));
  AppManifest m;
  bool has_app_id = false, has_install_dir = false, has_last_updated = false;
  for (const auto& [key, values] : object->entries) {
    // The duplicate check sees one spelling at a time, so a file holding both is caught by a flag
    // of its own further down.
    const bool last_updated = key == "LastUpdated" || key == "lastupdated";
    const bool counter = std::find(kCounters.begin(), kCounters.end(), key) != kCounters.end();
    static constexpr std::array<std::string_view, 18> kKnown = {
        "appid", "installdir", "name", "LastOwner", "Universe", "LauncherPath", "StateFlags",
        "AutoUpdateBehavior", "AllowOtherDownloadsWhileRunning", "ScheduledAutoUpdate",
        "FullValidateBeforeNextUpdate", "FullValidateAfterNextUpdate", "InstalledDepots",
        "StagedDepots", "UserConfig", "MountedConfig", "InstallScripts", "SharedDepots"};
    // Unknown keys are passed over before the duplicate check, so extra keys in a manifest do no
    // harm, even when repeated or oddly shaped.
    if (!last_updated && !counter &&
        std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end())
      continue;
    auto one = single(key, values);
    if (!one) return std::unexpected(one.error());
    const VdfValue& v = **one;
    // Each branch stores the converted value or gives the conversion's error.
    auto store = [](auto converted, auto& field) -> std::expected<void, std::string> {
      if (!converted) return std::unexpected(converted.error());
      // Reached only after a successful conversion, so a failed one leaves the field as it was.
      field = std::move(*converted);
      return {};
    };
    // Starts out as success. A name added to kKnown without a branch below would thus be accepted
    // and its value dropped, and a branch without its name in kKnown would not be reached.
    std::expected<void, std::string> done;
    if (key == "appid") {
      done = store(as_u32(key, v), m.app_id);
      // Set even when the conversion failed, which does no harm because the error returns before
      // the next key is read.
      has_app_id = true;
    } else if (key == "installdir") {
      done = store(as_text(key, v), m.install_dir);
      has_install_dir = true;
    } else if (key == "name") {
      done = store(as_text(key, v), m.name);
    } else if (key == "LastOwner") {
      done = store(as_u64(key, v), m.last_owner);
    } else if (key == "Universe") {
      done = store(as_u64(key, v), m.universe);
    } else if (key == "LauncherPath") {
      done = store(as_text(key, v), m.launcher_path);
    } else if (key == "StateFlags") {
      done = store(as_u64(key, v), m.state_flags);
    } else if (last_updated) {
      // The two spellings name one field.
      if (has_last_updated) return bad(key, "duplicate key");
      has_last_updated = true;
      done = store(as_time(key, v), m.last_updated);
    } else if (counter) {
      // Indexing creates the map entry before the conversion's result is looked at; on failure the
      // whole manifest is discarded with it.
      done = store(as_u64(key, v), m.counters[key]);
    } else if (key == "AutoUpdateBehavior") {
      done = store(as_u64(key, v), m.auto_update_behavior);
    } else if (key == "AllowOtherDownloadsWhileRunning") {
      done = store(as_u64(key, v), m.allow_other_downloads_while_running);
    } else if (key == "ScheduledAutoUpdate") {
      done = store(as_time(key, v), m.scheduled_auto_update);
    } else if (key == "FullValidateBeforeNextUpdate") {
      done = store(as_flag(key, v), m.full_validate_before_next_update);
    } else if (key == "FullValidateAfterNextUpdate") {
      done = store(as_flag(key, v), m.full_validate_after_next_update);
    } else if (key == "InstalledDepots" || key == "StagedDepots") {
      done = store(as_map<std::map<std::uint64_t, InstalledDepot>>(key, v, number_key, as_depot),
                   key == "InstalledDepots" ? m.installed_depots : m.staged_depots);
    } else if (key == "UserConfig" || key == "MountedConfig") {
      done = store(as_map<std::map<std::string, std::string>>(key, v, text_key, as_text),
                   key == "UserConfig" ? m.user_config : m.mounted_config);
    } else if (key == "InstallScripts") {
      done = store(as_map<std::map<std::uint64_t, std::string>>(key, v, number_key, as_text),
                   m.install_scripts);
    } else if (key == "SharedDepots") {
      done = store(as_map<std::map<std::uint64_t, std::uint64_t>>(key, v, number_key, as_u64),
                   m.shared_depots);
    }
    if (!done) return std::unexpected(done.error());
  }
  // Only these two keys are required. The other fields keep their defaults when absent, and
  // callers must allow for that, as installed_apps does with the state flags.
  if (!has_app_id) return std::unexpected(std::string("appid: missing"));
  if (!has_install_dir) return std::unexpected(std::string("installdir: missing"));
  return m;
}

}  // namespace oxle::steam
