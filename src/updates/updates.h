// The update state of the program: at most one checked release and its verified package, and
// one lock that lets one update operation run at a time (a second one is refused at once).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json.h"
#include "commands/services.h"
#include "updates/feed.h"

namespace oxle::updates {

inline constexpr std::string_view kBusy = "An update operation is already running.";
inline constexpr std::string_view kCheckAgain = "Check for updates again.";
inline constexpr std::string_view kDownloadFirst = "Download and verify the update first.";
inline constexpr std::size_t kNotesLimit = 4000;

// The answer of a check that found a release.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;  // the first 4,000 characters
  bool operator==(const UpdateInfo&) const = default;
};
Json to_json(const UpdateInfo& info);

// One message on a download's progress channel.
struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};
Json to_json(const DownloadProgress& progress);

// Called after every received chunk with its length and the announced size.
using ChunkFn = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

// The updater: talks to the feed, downloads and verifies packages, installs them.
class Updater {
 public:
  virtual ~Updater() = default;
  // The newer release the feed offers, or nothing.
  virtual std::expected<std::optional<Release>, std::string> check() = 0;
  // The package's bytes, verified against the release's signature.
  virtual std::expected<std::vector<std::uint8_t>, std::string> download(
      const Release& release, const ChunkFn& on_chunk) = 0;
  // Installs the verified bytes and starts the new version; success means the process is
  // ending. On failure nothing changed.
  virtual std::expected<void, std::string> install(const Release& release,
                                                   std::span<const std::uint8_t> package) = 0;
};

// Builds an updater for one operation, or says why it cannot.
using UpdaterFactory =
    std::function<std::expected<std::unique_ptr<Updater>, std::string>(Services& services)>;
// The text that a copy which does not update itself answers; empty when it does.
using RefusalFn = std::function<std::string()>;

class Updates {
 public:
  Updates(UpdaterFactory factory, RefusalFn refusal);

  bool supported() const { return refusal_().empty(); }
  std::expected<std::optional<UpdateInfo>, std::string> check(Services& services);
  std::expected<void, std::string> download(
      Services& services, const std::string& version,
      const std::function<void(const DownloadProgress&)>& progress);
  std::expected<void, std::string> install(Services& services, const std::string& version);

 private:
  UpdaterFactory factory_;
  RefusalFn refusal_;
  std::mutex lock_;  // taken with a try only
  std::optional<Release> pending_;
  std::optional<std::vector<std::uint8_t>> package_;  // only with the pending release
};

// The state registered at start-up. Until then (and in builds that register none) a state
// whose copy does not update itself.
void set_updates(std::shared_ptr<Updates> updates);
std::shared_ptr<Updates> current_updates();

}  // namespace oxle::updates
