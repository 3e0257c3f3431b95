/*
 * Shows the native pickers and turns a choice into a change of the saved notes locations. Each
 * function takes the picker lock, suspends auto-dismiss, shows its dialog if one is needed, checks
 * the pick on disk and only then hands a change to update_notes_locations. A cancelled or refused
 * pick therefore leaves the saved locations as they were. The notes lock is taken inside that last
 * call, so it is not held while a dialog is open, whereas the picker lock and the suspension last
 * until the function returns.
 */
#include "notes/pickers.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "notes/files.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/system_error.h"
#include "platform/system_paths.h"
#include "window/auto_dismiss.h"

namespace oxle::notes {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPickerOpen = "A Notes picker is already open";

// Taken only by try_lock: a second picker is refused at once instead of queueing behind the
// first dialog.
std::mutex& notes_picker_lock() {
  static std::mutex lock;
  return lock;
}

std::string errno_text(const std::error_code& ec) {
  return platform::system_error_text(ec.value());
}

std::expected<std::string, std::string> new_grant_id() {
  auto nanos = platform::system_clock().unix_nanos();
  if (!nanos) return std::unexpected(nanos.error());
  std::string digits;
  // Digits come out last first, so each goes to the front: 305 builds "5", "05", "305". The
  // empty() test makes zero give "0" instead of nothing. The loop is needed because std::to_string
  // has no 128-bit form.
  for (platform::UnixNanos n = *nanos; digits.empty() || n != 0; n /= 10) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
  }
  return "notes-" + digits;
}

std::expected<fs::path, std::string> chosen_folder(const std::string& picked, bool create_new) {
  std::error_code ec;
  // Resolving links gives one spelling per folder, which the comparison with the approved paths
  // depends on.
  fs::path folder = fs::canonical(fs::path(picked), ec);
  if (ec) return std::unexpected(errno_text(ec));
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected(std::string("Choose a folder"));
  }
  if (!create_new) return folder;
  const fs::path created = folder / "Oxle Notes";
  // mkdir fails when the name is taken, so an existing folder is never passed off as a newly
  // created one.
  if (::mkdir(created.c_str(), 0777) != 0) {
    return std::unexpected(
        "Could not create Oxle Notes. If it already exists, choose Use existing folder. " +
        platform::last_system_error_text());
  }
  fs::path canonical = fs::canonical(created, ec);
  if (ec) return std::unexpected(errno_text(ec));
  return canonical;
}

}  // namespace

std::expected<std::optional<NotesContext>, std::string> choose_notes_folder(
    bool create_new, platform::Dialogs& dialogs, WindowFlags* flags) {
  std::unique_lock picker(notes_picker_lock(), std::try_to_lock);
  if (!picker.owns_lock()) return std::unexpected(std::string(kPickerOpen));
  window::AutoDismissSuspension suspended(flags);

  // The dialog starts in the user's Documents folder when the system names one.
  std::optional<std::string> documents;
  if (auto dir = platform::system_paths().user_dir("XDG_DOCUMENTS_DIR")) documents = dir->string();
  const auto picked = dialogs.pick_folder(
      create_new ? "Choose where to create Oxle Notes" : "Choose your existing notes folder",
      documents);
  if (!picked) return std::nullopt;
  auto folder = chosen_folder(*picked, create_new);
  if (!folder) return std::unexpected(folder.error());
  const std::string text = path_text(*folder);

  auto context =
      update_notes_locations([&](NotesLocations& locations) -> std::expected<void, std::string> {
        // A folder that is already approved is made active under its old id, so its note
        // references stay valid. This comes before the limit check, so it works even when all 32
        // places are taken.
        for (const auto& grant : locations.roots) {
          if (grant.path == text) {
            locations.active = grant.id;
            return {};
          }
        }
        if (locations.roots.size() >= kMaxApprovedFolders) {
          return std::unexpected(std::string("Notes supports up to 32 approved folders"));
        }
        auto id = new_grant_id();
        if (!id) return std::unexpected(id.error());
        // The grant and the active id are set together, since `active` has to name an entry of
        // `roots`.
        locations.roots.push_back({*id, text});
        locations.active = *id;
        return {};
      });
  if (!context) return std::unexpected(context.error());
  return std::move(*context);
}

std::expected<NotesContext, std::string> choose_notes_editor(bool use_default,
                                                             platform::Dialogs& dialogs,
                                                             WindowFlags* flags) {
  std::unique_lock picker(notes_picker_lock(), std::try_to_lock);
  if (!picker.owns_lock()) return std::unexpected(std::string(kPickerOpen));
  window::AutoDismissSuspension suspended(flags);

  std::optional<std::string> editor;
  // With `use_default` no dialog is shown and `editor` stays empty, which clears the saved program
  // below.
  if (!use_default) {
    // Programs carry no extension here; what the pick must be is checked below.
    const auto picked = dialogs.pick_file("Choose your notes editor", {});
    // Cancelling saves nothing, but reading the current context can still fail and return an
    // error.
    if (!picked) return notes_context();
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(*picked), ec);
    if (ec) return std::unexpected(errno_text(ec));
    // The resolved path is tested and then stored, so a link picked by the user is judged by the
    // program it leads to.
    if (!is_executable_file(canonical)) {
      return std::unexpected(std::string("Choose an editor executable"));
    }
    editor = path_text(canonical);
  }
  return update_notes_locations([&](NotesLocations& locations) -> std::expected<void, std::string> {
    locations.editor = editor;
    return {};
  });
}

}  // namespace oxle::notes
