/*
 * Turns the text of a note path into a root folder and checked segments, and guards the way from
 * that root to the target. Resolving picks the folder and splits the rest, judging the segments by
 * their characters alone; the link check then looks at the disk as it is at that moment, so a path
 * needs both before it is used. Folder creation repeats the link check at each level while it
 * holds the parent open. A refusal comes back as the error text, and the first one ends the work.
 */
#include "notes/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "notes/dir_access.h"
#include "notes/locations.h"
#include "platform/system_error.h"

namespace oxle::notes {
namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows refuses these characters in names; other characters, non-ASCII ones included, pass.
bool has_forbidden_character(std::string_view segment) {
  for (const char c : segment) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
        return true;
      default:
        break;
    }
  }
  return false;
}

// Only the part before the first dot counts, whatever the case: "con.txt" gives "CON" and
// "com1.log" gives "COM1", both refused. "COM0" and "COMMA" pass, as a numbered name needs exactly
// four characters and a digit from 1 to 9.
bool is_device_name(std::string_view segment) {
  std::string stem(segment.substr(0, segment.find('.')));
  for (char& c : stem) c = ascii_upper(c);
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const auto name : kPlain) {
    if (stem == name) return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool is_windows_name(std::string_view segment) {
  if (has_forbidden_character(segment)) return false;
  // back() needs a non-empty segment, which holds because the splitting drops empty ones. Windows
  // strips trailing dots and spaces, so "a." and "a" would end up as the same name there.
  if (segment.back() == ' ' || segment.back() == '.') return false;
  return !is_device_name(segment);
}

bool is_plain_name(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos;
}

// Whether `full` begins with every component of `root`.
bool starts_with_components(const fs::path& full, const fs::path& root) {
  // Whole components are compared, so "/home/notes2" is not taken to lie below "/home/notes" as it
  // would be with a plain text prefix.
  auto f = full.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == full.end() || *r != *f) return false;
  }
  return true;
}

std::string errno_text(const std::error_code& ec) {
  return platform::system_error_text(ec.value());
}

}  // namespace

fs::path ResolvedNotePath::full() const {
  fs::path out = root;
  for (const auto& part : parts) out /= part;
  return out;
}

std::expected<std::vector<std::string>, std::string> validate_note_path_segments(
    std::string_view rest) {
  // A root ("/x", "\x", "\\server\share") or a drive ("C:x") makes the path absolute.
  if (!rest.empty() && is_separator(rest.front())) return refuse(kStayInside);
  // The colon would be refused later anyway, but as a bad name; here the drive form is reported as
  // leaving the folder.
  if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') return refuse(kStayInside);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // An empty `rest` gets one pass that adds nothing, so the result is an empty list, meaning the
  // folder itself. "a//b/" gives "a" and "b".
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (end > start) parts.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  // A separate pass before the name check, so that "a?/.." is reported as leaving the folder. In a
  // single pass "a?" would be refused first, as a bad name.
  for (const auto& part : parts) {
    if (part == "." || part == "..") return refuse(kStayInside);
  }
  for (const auto& part : parts) {
    if (!is_windows_name(part)) return refuse(kWindowsName);
  }
  return parts;
}

std::expected<ResolvedNotePath, std::string> resolve_note_path(std::string_view note_path) {
  // Done for "@" paths too, so a failure here refuses those as well.
  auto managed = managed_notes_root();
  if (!managed) return std::unexpected(managed.error());
  auto locations = load_notes_locations();
  if (!locations) return std::unexpected(locations.error());

  ResolvedNotePath out;
  std::string_view rest = note_path;
  if (note_path.starts_with('@')) {
    // Only a forward slash ends the id.
    const std::size_t slash = note_path.find('/');
    // For "@notes-5/a/b" the slash is at 8, so the id is the 7 characters "notes-5" and the rest
    // is "a/b". Without a slash, everything after "@" is the id and the path means the folder
    // itself.
    const std::string_view id =
        note_path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    rest = slash == std::string_view::npos ? std::string_view() : note_path.substr(slash + 1);
    const NotesGrant* grant = nullptr;
    for (const auto& g : locations->roots) {
      if (g.id == id) {
        grant = &g;
        break;
      }
    }
    if (!grant) return refuse("Unknown Notes folder reference");
    std::error_code ec;
    // The stored path dates from the approval, so it is resolved again: this fails when the folder
    // is gone, and gives the link-free root that the later component comparisons rely on.
    out.root = fs::canonical(fs::path(grant->path), ec);
    if (ec) return std::unexpected("Notes folder is unavailable: " + errno_text(ec));
  } else {
    out.root = std::move(*managed);
  }
  auto parts = validate_note_path_segments(rest);
  if (!parts) return std::unexpected(parts.error());
  out.parts = std::move(*parts);
  return out;
}

std::expected<void, std::string> refuse_note_links(const fs::path& root, const fs::path& full) {
  // Must come first: the loop below skips as many components of `full` as `root` has, which is
  // valid only when they match.
  if (!starts_with_components(full, root)) return refuse(kStayInside);
  auto f = full.begin();
  for (auto r = root.begin(); r != root.end(); ++r) ++f;
  fs::path prefix = root;
  for (; f != full.end(); ++f) {
    prefix /= *f;
    struct stat st;
    // Absent items are passed over: the path need not exist yet.
    if (::lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return refuse(kNoLinks);
  }
  struct stat st;
  // This second check runs only when the target can be reached; otherwise the component walk above
  // is all that was checked.
  if (::stat(full.c_str(), &st) == 0) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(full, ec);
    if (ec) return std::unexpected(errno_text(ec));
    if (!starts_with_components(canonical, root)) return refuse(kStayInside);
  }
  return {};
}

std::expected<ResolvedNotePath, std::string> resolve_existing_note_path(
    std::string_view note_path) {
  auto resolved = resolve_note_path(note_path);
  if (!resolved) return resolved;
  if (auto ok = refuse_note_links(resolved->root, resolved->full()); !ok) {
    return std::unexpected(ok.error());
  }
  return resolved;
}

// `count` must not exceed the size of `parts`. With {"a", "b", "c.md"} and a count of 2, "a" and
// "a/b" are made and "c.md" is left alone.
std::expected<void, std::string> create_note_dirs(const fs::path& root,
                                                  const std::vector<std::string>& parts,
                                                  std::size_t count) {
  auto dir = open_note_dir(root, parts, 0);
  if (!dir) return std::unexpected(access_error_text(dir.error()));
  platform::UniqueFd current = std::move(*dir);
  fs::path so_far = root;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = parts[i];
    // Checked again because the parts come from the caller: ".." would climb out of the open
    // folder, and a "/" would pass several levels in one step.
    if (!is_plain_name(part)) return refuse(kStayInside);
    so_far /= part;
    struct stat st;
    // An existing item of any kind gets past this step; a link is refused by the check below, and
    // a plain file by O_DIRECTORY when it is opened.
    if (::fstatat(current.get(), part.c_str(), &st, 0) != 0 &&
        ::mkdirat(current.get(), part.c_str(), 0777) != 0) {
      return std::unexpected(platform::last_system_error_text());
    }
    if (auto ok = refuse_note_links(root, so_far); !ok) return ok;
    // Opened relative to the parent's descriptor, so renaming a folder higher up cannot redirect
    // the walk. O_NOFOLLOW makes the open fail if a link took this place after the check.
    platform::UniqueFd next(
        ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(access_error_text(errno));
    current = std::move(next);
  }
  return {};
}

}  // namespace oxle::notes
