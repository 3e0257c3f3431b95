/*
 * Hands media files to the page or to an external player program. choose_external_player lets the
 * user pick a program and stores its canonical path, separately for video and audio;
 * launch_external_player starts a program only when the requested path equals that stored text and
 * still resolves to the same place. The player's argument is either a local file inside a media
 * root or a stream URL checked together with the configured server. media_resolve works apart from
 * this and allows one file in the asset scope.
 */
#include "media/players.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "commands/asset_approval.h"
#include "commands/json.h"
#include "commands/services.h"
#include "media/library.h"
#include "media/roots.h"
#include "media/stream_url.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "storage/atomic_save.h"
#include "storage/config_dir.h"
#include "storage/stores.h"
#include "storage/text.h"
#include "window/auto_dismiss.h"

namespace oxle::media {
namespace {

constexpr std::string_view kUnsupported = "Unsupported Media file";
constexpr std::string_view kUnsupportedForPlayer = "Unsupported Media file.";
constexpr std::string_view kNotProgram = "Choose a local program file.";
constexpr std::string_view kPickerOpen = "A Media picker is already open";
constexpr std::string_view kApproveAgain =
    "Choose and approve this external player again in Media settings.";
constexpr std::string_view kOneSource = "Choose one Media source.";
constexpr std::string_view kNoScope = "Files cannot be shown to the page here.";
constexpr std::string_view kNoLauncher = "Programs cannot be started here.";

std::string_view approval_file(bool video) {
  return video ? "approved-video-player.json" : "approved-audio-player.json";
}

std::string_view without_boms(std::string_view text) {
  // These bytes are the UTF-8 byte order mark. The loop strips repeated marks as well, and the
  // result is a view into the given text.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

bool is_regular(const platform::UniqueFd& fd) {
  struct stat st {};
  // fstat also works on an O_PATH descriptor, so the question goes to the resolved file itself
  // without a second path lookup. A failing fstat counts as not regular.
  return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

// The approved program's path as stored, or nothing when there is no usable approval.
std::expected<std::optional<std::string>, std::string> read_approval(bool video) {
  auto dir = storage::resolve_config_dir();
  if (!dir) return std::unexpected(dir.error());
  auto read = storage::read_json_with_backup(*dir / approval_file(video), true);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::nullopt;
  // The last argument turns exceptions off: damaged text yields a discarded value, which is not a
  // string, so it ends like a missing approval and the launch asks for a new one.
  const Json parsed = Json::parse(without_boms((*read)->text), nullptr, false);
  if (!parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

std::expected<std::string, std::string> local_argument(const PlayerLaunch& launch) {
  // Both optionals are opened unchecked; launch_external_player comes here only when both are set.
  auto file = resolve_media_path(*launch.root_id, *launch.relative_path);
  if (!file) return std::unexpected(file.error());
  const MediaKind wanted = launch.video ? MediaKind::Video : MediaKind::Audio;
  // The kind has to fit the player asked for: with video set, "a.mp3" is refused although it is a
  // media file.
  if (!is_regular(file->fd) || media_kind(file->path) != wanted)
    return std::unexpected(std::string(kUnsupportedForPlayer));
  return file->path;
}

std::expected<std::string, std::string> stream_argument(const PlayerLaunch& launch) {
  auto config = storage::load_app_config("jellyfin_config.json");
  if (!config) return std::unexpected(config.error());
  Json parsed;
  // A configuration that cannot be parsed is reported with the parser's message, unlike a damaged
  // approval, which counts as none.
  try {
    parsed = Json::parse(without_boms(*config));
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  std::string server;
  if (parsed.is_object()) {
    auto it = parsed.find("serverUrl");
    // When the configuration has no textual serverUrl, server stays empty and the decision is left
    // to check_player_stream_url.
    if (it != parsed.end() && it->is_string()) server = it->get<std::string>();
  }
  return check_player_stream_url(server, *launch.url, launch.video);
}

}  // namespace

std::expected<std::string, std::string> media_resolve(AssetApprover* assets,
                                                      std::string_view root_id,
                                                      std::string_view relative_path) {
  auto file = resolve_media_path(root_id, relative_path);
  if (!file) return std::unexpected(file.error());
  // Video, audio and photos all pass here; a folder or an unknown extension does not.
  if (!is_regular(file->fd) || !media_kind(file->path))
    return std::unexpected(std::string(kUnsupported));
  if (!assets) return std::unexpected(std::string(kNoScope));
  auto allowed = assets->allow_file(file->path);
  if (!allowed) return std::unexpected(allowed.error());
  return storage::lossy_utf8(*allowed);
}

std::expected<std::string, std::string> check_player_executable(const std::string& candidate) {
  // Links are followed here, unlike in resolve_media_path, and the target is what gets returned:
  // if "/usr/bin/play" links to "/opt/play/run", the result is "/opt/play/run".
  auto canonical = platform::canonical_path(candidate);
  if (!canonical) return std::unexpected(platform::last_system_error_text());
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(canonical->c_str(), X_OK) != 0)
    return std::unexpected(std::string(kNotProgram));
  return *canonical;
}

std::expected<std::optional<std::string>, std::string> choose_external_player(Services& services,
                                                                              bool video) {
  // Released in reverse: the auto-dismiss flag first, then the picker lock.
  std::unique_lock picker(media_picker_lock(), std::try_to_lock);
  // The lock is only tried, so a second picker is refused at once and does not wait behind the
  // open dialog.
  if (!picker.owns_lock()) return std::unexpected(std::string(kPickerOpen));
  window::AutoDismissSuspension suspension(services.window_flags);

  if (!services.dialogs) return std::nullopt;
  // Any program may be a player here: executables carry no extension to filter by.
  const auto chosen = services.dialogs->pick_file(
      video ? "Approve external video player" : "Approve external audio player", {});
  // Leaving the dialog without a choice is a success without a value, and the earlier approval
  // stays as it was.
  if (!chosen) return std::nullopt;

  auto canonical = check_player_executable(*chosen);
  if (!canonical) return std::unexpected(canonical.error());
  // The same text is stored and returned, so a caller that sends it back as launch.path matches
  // the approval exactly. The conversion has to come before dump, which throws on text that is not
  // UTF-8.
  const std::string text = storage::lossy_utf8(*canonical);
  auto dir = storage::resolve_config_dir();
  if (!dir) return std::unexpected(dir.error());
  if (auto saved = storage::save_json_atomic(*dir / approval_file(video), Json(text).dump(), true);
      !saved)
    return std::unexpected(saved.error());
  return text;
}

std::expected<void, std::string> launch_external_player(platform::Launcher* launcher,
                                                        const PlayerLaunch& launch) {
  auto approved = read_approval(launch.video);
  if (!approved) return std::unexpected(approved.error());
  // Video and audio have separate approvals, so a program approved for one is refused for the
  // other unless it was chosen there too.
  if (!*approved || **approved != launch.path) return std::unexpected(std::string(kApproveAgain));

  // The program may have been replaced or moved since it was approved.
  auto canonical = check_player_executable(launch.path);
  if (!canonical) return std::unexpected(canonical.error());
  // The stored path was canonical when it was saved, so resolving it again must give the same
  // path. If "/opt/play" has since become a link to "/opt/new", the result differs and a new
  // approval is needed.
  if (std::filesystem::path(*canonical) != std::filesystem::path(**approved))
    return std::unexpected(std::string(kApproveAgain));

  // The two flags cannot both be true, since one needs a url and the other needs none. A root id
  // without a relative path, or a url next to either of them, sets neither and is refused. A
  // relative path that is set but empty still counts as local; it names the root folder, which
  // local_argument then rejects as not a regular file.
  const bool local = launch.root_id && launch.relative_path && !launch.url;
  const bool stream = launch.url && !launch.root_id && !launch.relative_path;
  if (!local && !stream) return std::unexpected(std::string(kOneSource));
  auto argument = local ? local_argument(launch) : stream_argument(launch);
  if (!argument) return std::unexpected(argument.error());

  // The launcher is checked last, so a missing approval or an unsuitable source is reported first,
  // even where programs cannot be started.
  if (!launcher) return std::unexpected(std::string(kNoLauncher));
  return launcher->spawn({*canonical, *argument});
}

}  // namespace oxle::media
