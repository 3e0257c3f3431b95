// The updater over the release feed: the feed request, the package download with its limits,
// the minisign check, and the install into the per-user package with the restart.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "updates/copy_kind.h"
#include "updates/feed.h"
#include "updates/updates.h"

namespace oxle::updates {

// The updater settings compiled into the program, and the limits of its requests.
struct UpdaterSettings {
  std::string endpoint;    // the feed's address with its placeholders
  std::string public_key;  // Base64 of the release key's minisign public-key file; empty: off
  FeedTarget target{"linux", "x86_64", ""};

  std::chrono::milliseconds feed_timeout = std::chrono::seconds(120);
  std::uint64_t max_feed_bytes = 1u << 20;
  // A download may take long on a slow line, but not stall: it ends when less than
  // `low_speed_bytes` per second arrive for `low_speed_time`, and in any case at the ceiling.
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{120};
  std::chrono::milliseconds download_ceiling = std::chrono::hours(1);
  std::uint64_t max_package_bytes = 512ull << 20;
  long max_redirects = 5;
};

// Which copy is running (looked up at each use, as the system reports the program's path).
using CopyFn = std::function<CopyCheck()>;

// Builds the updater for one operation; fails when the settings cannot work (no or a broken
// release key) or the host lends no HTTP client.
std::expected<std::unique_ptr<Updater>, std::string> make_feed_updater(
    const UpdaterSettings& settings, Services& services, CopyFn copy);

// The update state of the program with these settings: the feed updater, and the refusal text
// of a copy that does not update itself.
std::shared_ptr<Updates> make_updates(UpdaterSettings settings, CopyFn copy);

// The running copy as the system reports it.
CopyCheck running_copy(const UpdaterSettings& settings);

// Run once the program has started: when it is the per-user package's current version, the
// folders of earlier versions go (in the background).
void after_start(const UpdaterSettings& settings);

}  // namespace oxle::updates
