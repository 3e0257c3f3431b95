/*
 * Lists, reads, writes, deletes and launches notes named by a reference, which is first resolved
 * to a root folder and its path parts. Those parts lead to a folder descriptor, and listing,
 * reading, saving and deleting work by entry name relative to it. write_note holds notes_lock from
 * before resolving until the save returns, so its conflict check and its save cannot interleave
 * with another write_note. The .bak sibling of a note is what read_note falls back to; list_notes
 * hides it and remove_note deletes it.
 */
#include "notes/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

#include "notes/dir_access.h"
#include "notes/locations.h"
#include "notes/paths.h"
#include "notes/text.h"
#include "platform/launcher.h"
#include "platform/system_error.h"
#include "storage/atomic_save.h"

namespace oxle::notes {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTooLarge =
    "This note is too large for the built-in editor (16 MiB limit)";
constexpr std::string_view kUnsupported = "Unsupported note format";

// Both lists decide which files are listed and read, but open_note_external hands just this one to
// the system's default app. Entries must be lower case, since extension_of lowers a name's
// extension before the comparison.
constexpr std::array<std::string_view, 11> kDocumentExtensions = {
    "md", "markdown", "txt", "text", "log", "json", "yaml", "yml", "toml", "ini", "csv"};
constexpr std::array<std::string_view, 9> kSourceExtensions = {"html", "css", "sql", "js", "jsx",
                                                               "ts",   "tsx", "py",  "rs"};

std::unexpected<std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// The lower-cased text after the last dot of a file name that does not start with that dot.
std::string extension_of(std::string_view name) {
  // Archive.MD gives md. A name such as .md has its last dot at 0 and gives an empty extension, as
  // does a name ending in a dot, and neither list holds an empty entry.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
  for (const auto item : list) {
    if (item == value) return true;
  }
  return false;
}

std::mutex hook_mutex;
// Callers hold hook_mutex while they use the returned reference.
std::function<void()>& after_checks_hook() {
  static std::function<void()> hook;
  return hook;
}

// The hook is copied under the lock and called after its release, so a hook may itself call
// set_after_checks_hook without deadlock.
void run_after_checks_hook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = after_checks_hook();
  }
  if (hook) hook();
}

bool ends_with_sibling_suffix(std::string_view name) {
  return name.ends_with(".bak") || name.ends_with(".tmp");
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The value other covers regular files as well as pipes and devices, so a pipe called a.md is
// still listed and is turned away by read_file_at. The value gone stands for a failed fstatat of
// whatever cause.
enum class EntryKind { link, directory, other, gone };

EntryKind kind_of(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_LNK:
      return EntryKind::link;
    case DT_DIR:
      return EntryKind::directory;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::other;
  }
  struct stat st;
  if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::gone;
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  return S_ISDIR(st.st_mode) ? EntryKind::directory : EntryKind::other;
}

// The folder holding the note, opened by descriptor; its error is the Part's message.
std::expected<platform::UniqueFd, std::string> open_parent(const ResolvedNotePath& note) {
  // parts must not be empty, or size() - 1 would wrap round; write_note refuses a bare root
  // reference before it gets here.
  auto dir = open_note_dir(note.root, note.parts, note.parts.size() - 1);
  if (!dir) return std::unexpected(access_error_text(dir.error()));
  return std::move(*dir);
}

bool is_supported_name(std::string_view name) {
  const std::string ext = extension_of(name);
  return contains(kDocumentExtensions, ext) || contains(kSourceExtensions, ext);
}

}  // namespace

bool is_supported_note_file(const fs::path& path) {
  return is_supported_name(path.filename().native());
}

// stat follows links, so an editor reached through one is accepted. The regular-file test is
// needed because folders usually carry the execute bit too.
bool is_executable_file(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::expected<std::vector<NoteEntry>, std::string> list_notes(std::string_view note_path) {
  auto note = resolve_existing_note_path(note_path);
  if (!note) return std::unexpected(note.error());
  auto dir_fd = open_note_dir(note->root, note->parts, note->parts.size());
  if (!dir_fd) return std::unexpected(access_error_text(dir_fd.error()));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dir_fd->get()));
  if (!dir) return std::unexpected(platform::last_system_error_text());
  dir_fd->release();  // owned by the stream now

  // The folder was opened without links, so an entry that is not a link itself lies inside it.
  std::vector<NoteEntry> listed;
  std::size_t seen = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(platform::last_system_error_text());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Counted before the filters below, so links and unsupported files use up the limit too: entry
    // 2,001 refuses the whole listing, even if few entries would be shown.
    if (++seen > kMaxListedEntries) {
      return refuse("Folder has more than 2,000 entries. Choose a smaller Notes folder.");
    }
    const EntryKind kind = kind_of(::dirfd(dir.get()), *entry);
    if (kind == EntryKind::link || kind == EntryKind::gone) continue;
    // Applies to folders as well, so a folder called old.bak is hidden; files with these endings
    // would fail the extension test anyway.
    if (ends_with_sibling_suffix(name)) continue;
    const bool is_dir = kind == EntryKind::directory;
    if (!is_dir && !is_supported_name(name)) continue;
    listed.push_back({to_text(name), is_dir});
  }
  return listed;
}

// If reading the note fails or its bytes are not valid UTF-8, the .bak sibling is returned when
// that one passes the same tests. A note over the size limit is refused outright, without a look
// at the backup.
std::expected<std::string, std::string> read_note(std::string_view note_path) {
  auto note = resolve_existing_note_path(note_path);
  if (!note) return std::unexpected(note.error());
  if (!is_supported_note_file(note->full())) return refuse(kUnsupported);
  // A bare folder reference names no file, even when the folder's own name looks like a note.
  if (note->parts.empty()) return refuse("Choose a note file");

  auto parent = open_note_dir(note->root, note->parts, note->parts.size() - 1);
  int first_error = parent ? 0 : parent.error();
  if (parent) {
    auto read = read_file_at(parent->get(), note->parts.back(), kMaxNoteBytes);
    if (read && read->too_large) return refuse(kTooLarge);
    if (read && storage::is_valid_utf8(read->bytes)) return std::move(read->bytes);
    // The note's own failure is kept for the final message, so a missing or bad backup does not
    // hide it. EILSEQ stands for text that is not UTF-8.
    first_error = read ? EILSEQ : read.error();

    // The last saved version survives as the backup sibling.
    ResolvedNotePath backup = *note;
    backup.parts.back() += ".bak";
    // The backup has a different name from the resolved note, so it gets its own link check before
    // it is read.
    if (refuse_note_links(backup.root, backup.full())) {
      auto saved = read_file_at(parent->get(), backup.parts.back(), kMaxNoteBytes);
      if (saved && !saved->too_large && storage::is_valid_utf8(saved->bytes)) {
        return std::move(saved->bytes);
      }
    }
  }
  if (first_error == ENOENT) return refuse(kNoteNotFound);
  return std::unexpected(access_error_text(first_error));
}

std::expected<void, std::string> write_note(std::string_view note_path, const NoteWrite& write) {
  // A note of exactly 16 * 1024 * 1024 = 16,777,216 bytes passes. The size needs no shared state,
  // so it is tested before the lock is taken.
  if (write.content.size() > kMaxNoteBytes) return refuse(kTooLarge);
  auto guard = storage::lock_or_error(notes_lock());
  if (!guard) return std::unexpected(guard.error());

  auto note = resolve_note_path(note_path);
  if (!note) return std::unexpected(note.error());
  // For a/b/c.md the folders a and a/b are made first, because the parent must exist before it can
  // be opened below.
  if (note->parts.size() > 1) {
    if (auto made = create_note_dirs(note->root, note->parts, note->parts.size() - 1); !made) {
      return made;
    }
  }
  const fs::path full = note->full();
  if (auto ok = refuse_note_links(note->root, full); !ok) return ok;
  if (!is_supported_note_file(full)) return refuse(kUnsupported);
  if (note->parts.empty()) return refuse("Choose a note file");
  const std::string& name = note->parts.back();
  for (const std::string_view suffix : {".tmp", ".bak", ".bak.tmp"}) {
    if (auto ok = refuse_note_links(note->root, full.parent_path() / (name + std::string(suffix)));
        !ok) {
      return ok;
    }
  }

  run_after_checks_hook();
  auto parent = open_parent(*note);
  if (!parent) return std::unexpected(parent.error());

  if (write.create_only) {
    struct stat st;
    // Without following links, a link counts as a taken name too, even one whose target is gone.
    if (::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return refuse("A note with that name already exists");
    }
  }
  if (write.expected_content) {
    // The comparison is byte for byte: expecting "a" when the file holds "a" and a newline is a
    // conflict. A missing or unreadable file is one as well, so a draft is not saved over a state
    // its writer has not seen.
    auto current = read_file_at(parent->get(), name, kMaxNoteBytes);
    if (current && current->too_large) {
      return refuse("NOTE_CONFLICT: This file is now too large. Save your draft as a copy.");
    }
    if (!current || current->bytes != *write.expected_content) {
      return refuse("NOTE_CONFLICT: This note changed outside Oxle. Reload or save a copy.");
    }
  }
  // The save reads the previous content; a pipe or device under a note's name would block it
  // while both locks are held.
  struct stat st;
  if (::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode)) {
    if (S_ISLNK(st.st_mode)) return refuse(kNoLinks);
    return std::unexpected(platform::system_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  // The predicate is the same UTF-8 test read_note puts to a backup before it returns one.
  return storage::write_file_atomic_at(
      parent->get(), name, write.content,
      [](std::string_view previous) { return storage::is_valid_utf8(previous); });
}

std::expected<void, std::string> create_note_dir(std::string_view note_path) {
  auto note = resolve_note_path(note_path);
  if (!note) return std::unexpected(note.error());
  // The last part is a folder too here, so the full count is passed, where write_note leaves out
  // the file name.
  return create_note_dirs(note->root, note->parts, note->parts.size());
}

// Absence met during the descriptor work counts as success, whether the parent folder, the entry
// or a sibling is missing, so a delete that finds its work done does not fail.
std::expected<void, std::string> remove_note(std::string_view note_path) {
  auto note = resolve_note_path(note_path);
  if (!note) return std::unexpected(note.error());
  if (note->parts.empty()) return refuse("Cannot delete a Notes root");
  if (auto ok = refuse_note_links(note->root, note->full()); !ok) return ok;

  run_after_checks_hook();
  auto dir = open_note_dir(note->root, note->parts, note->parts.size() - 1);
  if (!dir) {
    if (dir.error() == ENOENT) return {};  // nothing there to delete
    return std::unexpected(access_error_text(dir.error()));
  }
  const int parent = dir->get();
  const std::string& name = note->parts.back();
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(platform::last_system_error_text());
  }
  if (S_ISDIR(st.st_mode)) {
    if (auto removed = remove_tree_at(parent, name); !removed) {
      return std::unexpected(platform::system_error_text(removed.error()));
    }
    return {};
  }
  // A link swapped in after the check is removed as a link; its target stays.
  if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(platform::last_system_error_text());
  }
  for (const std::string_view suffix : {".bak", ".tmp"}) {
    const std::string sibling = name + std::string(suffix);
    if (::unlinkat(parent, sibling.c_str(), 0) != 0 && errno != ENOENT) {
      return std::unexpected(platform::last_system_error_text());
    }
  }
  return {};
}

std::expected<void, std::string> open_note_external(std::string_view note_path,
                                                    platform::Launcher& launcher) {
  constexpr std::string_view kChooseSupported = "Choose a supported note file";
  auto note = resolve_existing_note_path(note_path);
  if (!note) return std::unexpected(note.error());
  const fs::path full = note->full();
  if (note->parts.empty() || !is_supported_note_file(full)) return refuse(kChooseSupported);
  {
    auto parent = open_note_dir(note->root, note->parts, note->parts.size() - 1);
    struct stat st;
    if (!parent ||
        ::fstatat(parent->get(), note->parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      return refuse(kChooseSupported);
    }
  }
  auto locations = load_notes_locations();
  if (!locations) return std::unexpected(locations.error());

  if (locations->editor) {
    // Tested at each launch, since the program may have been moved or removed after it was chosen.
    if (!is_executable_file(fs::path(*locations->editor))) {
      return refuse("The configured editor is unavailable. Choose it again in Notes settings.");
    }
    // An argument vector, never a shell line: the note's name cannot inject anything.
    return launcher.spawn({*locations->editor, full.native()});
  }
  // Source formats such as py or html go on to the refusal below: the default app is not asked,
  // since it may run such a file instead of editing it.
  if (contains(kDocumentExtensions, extension_of(full.filename().native()))) {
    if (!launcher.open_path(full.native())) {
      return refuse(
          "The system could not open this note. Set a default app or choose a custom editor.");
    }
    return {};
  }
  return refuse("Set a custom text editor to open source-code notes safely");
}

namespace testing {
void set_after_checks_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex);
  after_checks_hook() = std::move(hook);
}
}  // namespace testing

}  // namespace oxle::notes
