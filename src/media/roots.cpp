/*
 * Keeps the list of media folders: up to two system folders looked up on each load, and the added
 * ones stored as a JSON array in media_roots.json. Adding or removing a folder loads the stored
 * array, changes it in memory and writes the whole array back, all under media_roots_lock so that
 * two changes cannot overwrite each other. load_media_roots puts the system folders in front of
 * the stored ones and takes no lock itself. Failures travel up as message strings, and a file that
 * does not parse stops a change before anything is written.
 */
#include "media/roots.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "commands/command_args.h"
#include "commands/services.h"
#include "media/names.h"
#include "media/user_dirs.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/system_error.h"
#include "platform/nofollow.h"
#include "storage/atomic_save.h"
#include "storage/config_dir.h"
#include "storage/text.h"
#include "window/auto_dismiss.h"

namespace oxle::media {
namespace {

constexpr std::string_view kPickerOpen = "A Media folder picker is already open";
constexpr std::string_view kChooseFolder = "Choose a folder";
constexpr std::string_view kTooMany = "Media supports up to 64 custom folders";
constexpr std::string_view kPickerTitle = "Add Media folder";

std::expected<std::filesystem::path, std::string> roots_file() {
  auto dir = storage::resolve_config_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / "media_roots.json";
}

// Loops because a text may start with several marks in a row; a mark further in is left alone.
std::string_view without_boms(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

// A null or a number is an error just as a missing key is, but an empty string passes.
std::expected<std::string, std::string> text_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!it->is_string()) return std::unexpected(Args::mismatch(*it, "a string"));
  return it->get<std::string>();
}

// The id is fixed, so it is the same on every load, and the kind "system" never matches the
// "custom" that remove_media_folder asks for.
std::optional<MediaRoot> system_root(std::string_view key, const char* id, const char* name) {
  auto path = xdg_user_dir(key);
  // A path that is not valid text cannot be named to the page; the root is left out.
  if (!path || storage::lossy_utf8(*path) != *path) return std::nullopt;
  return MediaRoot{id, name, *path, "system"};
}

// Digits are taken from the low end and put in front, so a clock value of 120 gives "folder-120".
// The do-while lets a value of 0 still yield one digit.
std::expected<std::string, std::string> clock_id() {
  auto nanos = platform::system_clock().unix_nanos();
  if (!nanos) return std::unexpected(nanos.error());
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(*nanos % 10)));
    *nanos /= 10;
  } while (*nanos != 0);
  return "folder-" + digits;
}

// Replaces the whole stored list, so the caller must pass every added root and hold
// media_roots_lock since loading it.
std::expected<void, std::string> save_added_roots(const std::vector<MediaRoot>& roots) {
  auto file = roots_file();
  if (!file) return std::unexpected(file.error());
  return storage::save_json_atomic(*file, serialize_added_roots(roots), true);
}

}  // namespace

Json root_json(const MediaRoot& root) {
  return Json{{"id", root.id}, {"name", root.name}, {"path", root.path}, {"kind", root.kind}};
}

std::mutex& media_picker_lock() {
  static std::mutex lock;
  return lock;
}

storage::PoisonableMutex& media_roots_lock() {
  static storage::PoisonableMutex lock;
  return lock;
}

// All or nothing: one bad element rejects the whole list, so a later save cannot quietly drop
// entries that were not understood. Unknown keys are ignored, and neither duplicates nor the
// folder limit are checked here.
std::expected<std::vector<MediaRoot>, std::string> parse_added_roots(std::string_view text) {
  Json parsed;
  try {
    parsed = parse_json(without_boms(text));
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!parsed.is_array()) return std::unexpected(Args::mismatch(parsed, "a sequence"));
  std::vector<MediaRoot> roots;
  roots.reserve(parsed.size());
  for (const Json& element : parsed) {
    if (!element.is_object()) return std::unexpected(Args::mismatch(element, "struct MediaRoot"));
    MediaRoot root;
    // Pairs each key with the member it fills. The first failing key in this order is the one
    // reported: an element without "name" and "kind" complains about "name".
    for (auto [key, field] : {std::pair{"id", &root.id}, std::pair{"name", &root.name},
                              std::pair{"path", &root.path}, std::pair{"kind", &root.kind}}) {
      auto value = text_field(element, key);
      if (!value) return std::unexpected(value.error());
      *field = std::move(*value);
    }
    roots.push_back(std::move(root));
  }
  return roots;
}

// dump() throws on text that is not valid UTF-8, which is why add_media_folder passes the name and
// path through lossy_utf8 first.
std::string serialize_added_roots(const std::vector<MediaRoot>& roots) {
  // ordered_json keeps the keys in the order of the record.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const MediaRoot& r : roots) {
    nlohmann::ordered_json object;
    object["id"] = r.id;
    object["name"] = r.name;
    object["path"] = r.path;
    object["kind"] = r.kind;
    array.push_back(std::move(object));
  }
  return array.dump();
}

std::expected<std::vector<MediaRoot>, std::string> load_added_roots() {
  auto file = roots_file();
  if (!file) return std::unexpected(file.error());
  auto read = storage::read_json_with_backup(*file, true);
  if (!read) return std::unexpected(read.error());
  // No stored file is the normal state before the first folder is added, so it counts as an empty
  // list and not as a failure.
  if (!*read) return std::vector<MediaRoot>{};
  return parse_added_roots((*read)->text);
}

std::expected<std::vector<MediaRoot>, std::string> load_media_roots() {
  auto roots = load_added_roots();
  if (!roots) return roots;
  // Both system folders are inserted at the very front, so Videos must go first for Music to end
  // up ahead of it.
  if (auto videos = system_root("XDG_VIDEOS_DIR", "videos", "Videos"))
    roots->insert(roots->begin(), std::move(*videos));
  if (auto music = system_root("XDG_MUSIC_DIR", "music", "Music"))
    roots->insert(roots->begin(), std::move(*music));
  return roots;
}

std::expected<std::optional<MediaRoot>, std::string> add_media_folder(Services& services) {
  // Declared in the order of taking; they are released in reverse: the roots lock, then the
  // auto-dismiss flag, then the picker lock.
  std::unique_lock picker(media_picker_lock(), std::try_to_lock);
  // Waiting instead would hold the second caller for as long as the first dialog stays open.
  if (!picker.owns_lock()) return std::unexpected(std::string(kPickerOpen));
  window::AutoDismissSuspension suspension(services.window_flags);

  // Without a dialog service the result is the same as a cancelled picker.
  if (!services.dialogs) return std::nullopt;
  const auto chosen = services.dialogs->pick_folder(std::string(kPickerTitle), std::nullopt);
  if (!chosen) return std::nullopt;

  // The duplicate search below compares path texts, so the picked path is made canonical first.
  const auto resolved = platform::canonical_path(*chosen);
  if (!resolved) return std::unexpected(platform::last_system_error_text());
  const std::string& canonical = *resolved;
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0)
    return std::unexpected(platform::last_system_error_text());
  if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string(kChooseFolder));

  // Taken only after the dialog has closed, so other changes to the list do not wait for the user.
  // The load must follow the lock, or it could miss what another writer has just saved.
  auto guard = storage::lock_or_error(media_roots_lock());
  if (!guard) return std::unexpected(guard.error());
  auto roots = load_added_roots();
  if (!roots) return std::unexpected(roots.error());

  // Entries are stored in this form, so the comparison has to use it too.
  const std::string path_text = storage::lossy_utf8(canonical);
  for (const MediaRoot& root : *roots)
    if (root.path == path_text) return root;
  // Tested after the duplicate search, so a folder already listed is still found when the list is
  // full. With 63 stored folders one more fits; with 64 it is refused.
  if (roots->size() >= kMaxCustomRoots) return std::unexpected(std::string(kTooMany));

  auto id = clock_id();
  if (!id) return std::unexpected(id.error());
  MediaRoot added{*id, storage::lossy_utf8(file_name_of(canonical)), path_text, "custom"};
  roots->push_back(added);
  // Only the local vector has changed so far; if the save fails, the caller gets the error and no
  // new root.
  if (auto saved = save_added_roots(*roots); !saved) return std::unexpected(saved.error());
  return added;
}

std::expected<void, std::string> remove_media_folder(std::string_view id) {
  auto guard = storage::lock_or_error(media_roots_lock());
  if (!guard) return std::unexpected(guard.error());
  auto roots = load_added_roots();
  if (!roots) return std::unexpected(roots.error());
  const auto before = roots->size();
  std::erase_if(*roots, [&](const MediaRoot& r) { return r.id == id && r.kind == "custom"; });
  // When nothing matched, the call succeeds without rewriting the file.
  if (roots->size() == before) return {};
  return save_added_roots(*roots);
}

}  // namespace oxle::media
