/*
 * Carries an update through check, download and install over one shared state: the pending release
 * and its package bytes. A check stores the release, a download fills the package for it, and an
 * install consumes both, so the calls must come in that order and name the version that the check
 * found. Each of the three first asks whether this copy may update itself, then tries the lock,
 * then builds a fresh updater for its own run. The state itself sits behind a second mutex, which
 * guards only the registered pointer.
 */
#include "updates/updates.h"

#include "updates/copy_kind.h"

namespace oxle::updates {

Json to_json(const UpdateInfo& info) {
  Json out = Json::object();
  out["version"] = info.version;
  // Missing notes are written as null, so the key is present either way.
  out["notes"] = info.notes ? Json(*info.notes) : Json(nullptr);
  return out;
}

Json to_json(const DownloadProgress& progress) {
  Json out = Json::object();
  out["received"] = progress.received;
  out["total"] = progress.total ? Json(*progress.total) : Json(nullptr);
  return out;
}

Updates::Updates(UpdaterFactory factory, RefusalFn refusal)
    : factory_(std::move(factory)), refusal_(std::move(refusal)) {}

std::expected<std::optional<UpdateInfo>, std::string> Updates::check(Services& services) {
  if (auto refused = refusal_(); !refused.empty()) return std::unexpected(refused);
  // The try never waits: a second operation gets kBusy at once instead of queueing behind a long
  // download.
  std::unique_lock held(lock_, std::try_to_lock);
  if (!held) return std::unexpected(std::string(kBusy));
  auto updater = factory_(services);
  if (!updater) return std::unexpected(updater.error());
  auto found = (*updater)->check();
  if (!found) return std::unexpected(found.error());
  // Reached only after a check that worked, so a failed one keeps the earlier release and package.
  // The package goes even if the same version is found again, since bytes must never outlive the
  // release they were fetched for.
  package_.reset();
  pending_ = std::move(*found);
  if (!pending_) return std::nullopt;
  // Only the answer is shortened; the pending release keeps its full notes.
  return UpdateInfo{pending_->version,
                    pending_->notes ? std::optional(first_characters(*pending_->notes, kNotesLimit))
                                    : std::nullopt};
}

std::expected<void, std::string> Updates::download(
    Services& services, const std::string& version,
    const std::function<void(const DownloadProgress&)>& progress) {
  if (auto refused = refusal_(); !refused.empty()) return std::unexpected(refused);
  std::unique_lock held(lock_, std::try_to_lock);
  if (!held) return std::unexpected(std::string(kBusy));
  // The caller names the version it was shown, so a newer check in between cannot swap in another
  // release unnoticed.
  if (!pending_ || pending_->version != version) return std::unexpected(std::string(kCheckAgain));
  auto updater = factory_(services);
  if (!updater) return std::unexpected(updater.error());
  DownloadProgress sent;
  auto bytes =
      (*updater)->download(*pending_, [&](std::size_t length, std::optional<std::uint64_t> total) {
        // Chunk lengths are added up: chunks of 1000 and 500 bytes report 1000, then 1500.
        sent.received += length;
        sent.total = total;
        // A message that cannot be delivered is dropped; the download goes on.
        try {
          if (progress) progress(sent);
        } catch (...) {
        }
      });
  if (!bytes) return std::unexpected(bytes.error());
  // Stored only on success, so a failed download leaves package_ as it was.
  package_ = std::move(*bytes);
  return {};
}

std::expected<void, std::string> Updates::install(Services& services, const std::string& version) {
  if (auto refused = refusal_(); !refused.empty()) return std::unexpected(refused);
  std::unique_lock held(lock_, std::try_to_lock);
  if (!held) return std::unexpected(std::string(kBusy));
  if (!pending_ || pending_->version != version) return std::unexpected(std::string(kCheckAgain));
  if (!package_) return std::unexpected(std::string(kDownloadFirst));
  auto updater = factory_(services);
  if (!updater) return std::unexpected(updater.error());
  // A failed install returns before the resets, so it can be tried again without a new download.
  if (auto installed = (*updater)->install(*pending_, *package_); !installed)
    return std::unexpected(installed.error());
  pending_.reset();
  package_.reset();
  return {};
}

namespace {

std::mutex registered_mutex;
std::shared_ptr<Updates>& registered() {
  static std::shared_ptr<Updates> updates;
  return updates;
}

}  // namespace

void set_updates(std::shared_ptr<Updates> updates) {
  std::lock_guard lock(registered_mutex);
  registered() = std::move(updates);
}

std::shared_ptr<Updates> current_updates() {
  std::lock_guard lock(registered_mutex);
  // The fallback is built on the first call that finds nothing registered, and stays until
  // set_updates replaces it.
  if (!registered()) {
    registered() = std::make_shared<Updates>(
        [](Services&) -> std::expected<std::unique_ptr<Updater>, std::string> {
          return std::unexpected(std::string("This build of Oxle has no updater."));
        },
        [] { return how_updated_text(CopyCheck{CopyKind::NoReleaseKey}); });
  }
  return registered();
}

}  // namespace oxle::updates
