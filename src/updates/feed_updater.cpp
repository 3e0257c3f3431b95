/*
 * Carries one update from the feed to a restarted program. check() asks the feed for a release,
 * download() fetches and verifies its package in memory, and install() puts those bytes on disk,
 * starts the new version and ends this process. The caller hands each result to the next step; the
 * object keeps no progress of its own. make_feed_updater refuses to build it without a readable
 * key and an HTTP client, and after_start clears old version folders once a program is up.
 */
#include "updates/feed_updater.h"

#include <fmt/format.h>

#include <thread>

#include "commands/process_exit.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "platform/system_paths.h"
#include "updates/minisign.h"
#include "updates/package_install.h"
#include "updates/version.h"

namespace oxle::updates {
namespace {

using platform::HttpError;
using platform::HttpRequest;

class FeedUpdater final : public Updater {
 public:
  FeedUpdater(const UpdaterSettings& settings, PublicKey key, Services& services, CopyFn copy)
      : settings_(settings), key_(key), services_(services), copy_(std::move(copy)) {}

  std::expected<std::optional<Release>, std::string> check() override {
    HttpRequest request;
    request.url = feed_address(settings_.endpoint, settings_.target);
    request.headers = {{"Accept", "application/json"}};
    request.max_redirects = settings_.max_redirects;
    request.total_timeout = settings_.feed_timeout;
    request.max_body = settings_.max_feed_bytes;
    request.body_too_big = "The update feed's answer is too big.";
    auto answer = services_.http->send(request);
    if (!answer)
      return std::unexpected(
          fmt::format("Could not reach the update server: {}", answer.error().message));
    // An answer goes on whatever its status, since read_feed_answer is what tells "no update" from
    // a failure.
    return read_feed_answer(answer->status, answer->body, settings_.target);
  }

  std::expected<std::vector<std::uint8_t>, std::string> download(const Release& release,
                                                                 const ChunkFn& on_chunk) override {
    // The chunks go straight into one buffer: the bytes verified are the bytes installed.
    std::vector<std::uint8_t> package;
    HttpRequest request;
    request.url = release.url;
    request.headers = {{"Accept", "application/octet-stream"}};
    request.max_redirects = settings_.max_redirects;
    request.connect_timeout = settings_.connect_timeout;
    request.low_speed_bytes = settings_.low_speed_bytes;
    request.low_speed_time = settings_.low_speed_time;
    request.total_timeout = settings_.download_ceiling;
    request.max_body = settings_.max_package_bytes;
    // The shift turns bytes into MiB: the default of 512ull << 20 reads as 512.
    request.body_too_big =
        fmt::format("The update package is larger than {} MiB.", settings_.max_package_bytes >> 20);
    request.keep_body = false;
    request.on_chunk = [&](std::string_view chunk, std::uint64_t,
                           std::optional<std::uint64_t> total) {
      package.insert(package.end(), chunk.begin(), chunk.end());
      if (on_chunk) on_chunk(chunk.size(), total);
      return true;
    };
    auto answer = services_.http->send(request);
    if (!answer) {
      if (answer.error().kind == HttpError::Kind::BodyTooBig)
        return std::unexpected(answer.error().message);
      return std::unexpected(
          fmt::format("The update could not be downloaded: {}", answer.error().message));
    }
    // Tested before the signature, so a 404 is reported as a 404 and not as a signature that fails
    // to match.
    if (answer->status < 200 || answer->status > 299)
      return std::unexpected(
          fmt::format("Download request failed with status: {}", status_text(answer->status)));

    // Needs the whole package, so it runs after the last chunk, and no bytes are returned before
    // it passes. The comment it gives back is signed too and can vouch for the version: a feed
    // that offers 2.0.0 with a package signed as version:1.9.0 is refused.
    auto comment = verify_signature(key_, release.signature, package);
    if (!comment) return std::unexpected(comment.error());
    // The feed's version is not signed; the signed comment must name it.
    if (!comment_names_version(*comment, release.version))
      return std::unexpected(
          fmt::format("The update's signature does not name version {}.", release.version));
    return package;
  }

  std::expected<void, std::string> install(const Release& release,
                                           std::span<const std::uint8_t> package) override {
    // The copy is looked up afresh, and the refusals down to the launcher check come before
    // install_package, so a refused install changes nothing on disk.
    const CopyCheck copy = copy_();
    if (copy.kind != CopyKind::SelfUpdating || !copy.install)
      return std::unexpected(how_updated_text(copy));
    if (!is_newer(release.version, settings_.target.current_version))
      return std::unexpected(fmt::format("Version {} is not newer than the running version {}.",
                                         release.version, settings_.target.current_version));
    // Both are needed after the switch, one to start the new version and one to end this process,
    // so a missing one must stop the install before `current` moves.
    if (!services_.launcher || !services_.process_exit)
      return std::unexpected(std::string("This window cannot restart Oxle."));
    if (auto installed = install_package(*copy.install, package, release.version); !installed)
      return installed;
    // The stable path reaches the new version now; the old tree is still whole beside it.
    if (auto started = services_.launcher->spawn({copy.install->stable_program.string()});
        !started) {
      (void)restore_current(*copy.install);
      // The new version's folder stays in the install root; remove_previous_versions or another
      // install of the same version takes it away.
      return std::unexpected(
          fmt::format("The new version could not be started: {}", started.error()));
    }
    services_.process_exit->exit_process(0);
    return {};
  }

 private:
  UpdaterSettings settings_;
  PublicKey key_;
  // Held by reference, so the Services must outlive the updater; the other members are its own
  // copies.
  Services& services_;
  CopyFn copy_;
};

}  // namespace

std::expected<std::unique_ptr<Updater>, std::string> make_feed_updater(
    const UpdaterSettings& settings, Services& services, CopyFn copy) {
  auto key = parse_public_key(settings.public_key);
  if (!key) return std::unexpected(key.error());
  // check() and download() use services_.http without a test of their own and rely on this one.
  if (!services.http)
    return std::unexpected(std::string("This window cannot reach the update server."));
  return std::make_unique<FeedUpdater>(settings, *key, services, std::move(copy));
}

CopyCheck running_copy(const UpdaterSettings& settings) {
  return classify_copy(platform::system_paths().executable_path(), !settings.public_key.empty());
}

std::shared_ptr<Updates> make_updates(UpdaterSettings settings, CopyFn copy) {
  return std::make_shared<Updates>(
      [settings, copy](Services& services) { return make_feed_updater(settings, services, copy); },
      [copy] { return how_updated_text(copy()); });
}

void after_start(const UpdaterSettings& settings) {
  const CopyCheck copy = running_copy(settings);
  if (copy.kind != CopyKind::SelfUpdating || !copy.install) return;
  try {
    // The thread may outlive this call, so it owns a copy of the install description and refers to
    // nothing on this stack.
    std::thread([install = *copy.install] { remove_previous_versions(install); }).detach();
  } catch (const std::system_error&) {
    // The folders stay until the next start.
  }
}

}  // namespace oxle::updates
