/*
 * Turns a package in memory into a version folder and makes the `current` link name it.
 * install_package unpacks into a temporary folder in the install root, checks and flushes it,
 * renames it to the version and then has point_current_at swap the link; restore_current uses the
 * same swap to go back. The link moves last, so until then `current` still names the old version.
 * The running version's folder is neither replaced nor removed, and remove_previous_versions later
 * clears the others.
 */
#include "updates/package_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "updates/version.h"

namespace oxle::updates {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;

// remove_previous_versions knows leftovers by these two names, so it and the code that makes them
// must keep sharing them.
constexpr std::string_view kIncomingPrefix = ".incoming-";
constexpr std::string_view kLinkTemp = ".current.new";

struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};
struct ArchiveWriter {
  archive* a = archive_write_disk_new();
  ~ArchiveWriter() { archive_write_free(a); }
};

std::string unpack_error(std::string_view why) {
  return fmt::format("The update package could not be unpacked: {}", why);
}

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the archive is damaged";
}

// The entry's path without its top folder, or why it is refused. `top` is set by the first
// entry; every later one must share it.
std::expected<std::string, std::string> inner_path(const std::string_view name, std::string& top) {
  if (name.empty() || name.front() == '/')
    return std::unexpected(fmt::format("the entry \"{}\" is an absolute path", name));
  // Empty and "." parts drop out, so "./oxle//bin/oxle" becomes oxle, bin, oxle: the first is
  // matched against `top` and the result is "bin/oxle". A ".." is refused even where the path
  // would stay inside.
  std::vector<std::string_view> parts;
  for (std::string_view rest = name; !rest.empty();) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (part == "..")
      return std::unexpected(fmt::format("the entry \"{}\" leaves its folder", name));
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.empty()) return std::string();
  if (top.empty()) top = parts[0];
  if (parts[0] != top)
    return std::unexpected(std::string("its entries do not share one top folder"));
  std::string rest;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest += parts[i];
  }
  return rest;
}

// fsync of every file and folder below `dir_fd` (and of the folder itself), links not followed.
bool sync_tree(int dir_fd) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so the listing gets
  // one of its own and `dir_fd` stays open for openat and the last fsync.
  UniqueFd copy(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy) return false;
  DIR* dir = ::fdopendir(copy.release());
  if (!dir) return false;
  bool ok = true;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    UniqueFd fd(::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
      ok = false;
      continue;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      // The call stands left of && so that an earlier failure does not skip the rest of the tree.
      ok = sync_tree(fd.get()) && ok;
    } else if (::fsync(fd.get()) != 0) {
      ok = false;
    }
  }
  ::closedir(dir);
  // The folder itself is flushed after its contents, which puts the names in it on disk too.
  return ::fsync(dir_fd) == 0 && ok;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  // A longer file is cut at 256 bytes. Line ends at the end are dropped below, so a file written
  // with a final newline still compares equal to the bare version.
  std::string text(256, '\0');
  const ssize_t n = ::read(fd.get(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool is_file(const fs::path& path, mode_t need_bits = 0) {
  struct stat st {};
  // lstat does not follow a link, so a link to a regular file does not count; all bits in
  // `need_bits` must be set.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & need_bits) == need_bits;
}

std::expected<void, std::string> point_current_at(const SelfUpdatingInstall& install,
                                                  const std::string& folder) {
  UniqueFd root(::open(install.root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return std::unexpected(platform::last_system_error_text());
  ::unlinkat(root.get(), std::string(kLinkTemp).c_str(), 0);
  // A symlink cannot be made over an existing name, so it is made under the temporary one, cleared
  // of leftovers first, and renamed over `current` in one step: a reader finds the old target or
  // the new one. The target is a bare folder name, resolved relative to the install root.
  if (::symlinkat(folder.c_str(), root.get(), std::string(kLinkTemp).c_str()) != 0 ||
      ::renameat(root.get(), std::string(kLinkTemp).c_str(), root.get(),
                 std::string(kCurrentLink).c_str()) != 0) {
    // Taken before unlinkat can overwrite errno.
    const std::string text = platform::last_system_error_text();
    ::unlinkat(root.get(), std::string(kLinkTemp).c_str(), 0);
    return std::unexpected(text);
  }
  ::fsync(root.get());
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> package,
                                                const fs::path& destination,
                                                const UnpackLimits& limits) {
  ArchiveReader in;
  ArchiveWriter out;
  if (!in.a || !out.a) return std::unexpected(unpack_error("out of memory"));
  archive_read_support_filter_gzip(in.a);
  archive_read_support_format_tar(in.a);
  // The path is rebuilt below the new folder, whose own path is canonical, so refusing links
  // anywhere on the way and ".." costs nothing; owners, ACLs, attributes and flags are never
  // taken from the package.
  archive_write_disk_set_options(out.a, ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                            ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_PERM);
  if (archive_read_open_memory(in.a, package.data(), package.size()) != ARCHIVE_OK)
    return std::unexpected(unpack_error(archive_text(in.a)));

  std::string top;
  std::uint64_t total = 0;
  std::size_t entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.a, &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning from libarchive ends the unpacking too, not only an error.
    if (r != ARCHIVE_OK) return std::unexpected(unpack_error(archive_text(in.a)));
    if (++entries > limits.max_entries)
      return std::unexpected(unpack_error("it holds too many entries"));

    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    auto rest = inner_path(name, top);
    if (!rest) return std::unexpected(unpack_error(rest.error()));
    const auto type = archive_entry_filetype(entry);
    // The type alone is not enough, since a hard link can be stored with the type of a regular
    // file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
        (type != AE_IFREG && type != AE_IFDIR))
      return std::unexpected(
          unpack_error(fmt::format("the entry \"{}\" is not a plain file or folder", name)));
    if (rest->empty()) {
      if (type != AE_IFDIR)
        return std::unexpected(
            unpack_error(fmt::format("the entry \"{}\" is not inside its folder", name)));
      continue;  // the top folder itself
    }

    if (type == AE_IFREG) {
      const auto size = archive_entry_size(entry);
      // The declared size is compared with what is left before any of the file is written. `total`
      // is at most max_bytes here, so the subtraction cannot wrap: with 1000 MiB of 1024 used, a
      // file of 25 MiB is refused.
      if (size < 0 || static_cast<std::uint64_t>(size) > limits.max_bytes - total)
        return std::unexpected(unpack_error("it unpacks to more than the size allowed"));
    }
    // One execute bit of the three is enough: 0744 becomes 0755, while 0640 becomes 0644. Folders
    // get 0755 whatever the package says, as they must be open to enter.
    const bool executable = type == AE_IFDIR || (archive_entry_perm(entry) & 0111) != 0;
    archive_entry_set_pathname(entry, (destination / *rest).c_str());
    archive_entry_set_perm(entry, executable ? 0755 : 0644);
    archive_entry_set_uid(entry, ::getuid());
    archive_entry_set_gid(entry, ::getgid());
    archive_entry_set_uname(entry, nullptr);
    archive_entry_set_gname(entry, nullptr);
    archive_entry_set_fflags(entry, 0, 0);
    archive_entry_xattr_clear(entry);
    archive_entry_acl_clear(entry);
    if (archive_write_header(out.a, entry) != ARCHIVE_OK)
      return std::unexpected(unpack_error(archive_text(out.a)));
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t length = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int d = archive_read_data_block(in.a, &block, &length, &offset);
        if (d == ARCHIVE_EOF) break;
        if (d != ARCHIVE_OK) return std::unexpected(unpack_error(archive_text(in.a)));
        // Counts the bytes that really come out, so the limit does not rest on the declared size
        // alone.
        total += length;
        if (total > limits.max_bytes)
          return std::unexpected(unpack_error("it unpacks to more than the size allowed"));
        if (archive_write_data_block(out.a, block, length, offset) != ARCHIVE_OK)
          return std::unexpected(unpack_error(archive_text(out.a)));
      }
    }
    if (archive_write_finish_entry(out.a) != ARCHIVE_OK)
      return std::unexpected(unpack_error(archive_text(out.a)));
  }
  if (top.empty()) return std::unexpected(unpack_error("it is empty"));
  // libarchive sets some folder permissions and times only at close, so errors can still appear
  // here; the destructor would drop them.
  if (archive_write_close(out.a) != ARCHIVE_OK)
    return std::unexpected(unpack_error(archive_text(out.a)));
  return {};
}

std::expected<void, std::string> install_package(const SelfUpdatingInstall& install,
                                                 std::span<const std::uint8_t> package,
                                                 std::string_view version) {
  // The running folder is refused because the target folder is removed below, which would delete
  // the program in use. A name that parse_version accepts is also what remove_previous_versions
  // later recognises.
  if (!parse_version(version) || std::string_view(version) == install.running_folder)
    return std::unexpected(
        fmt::format("The update's version {} cannot be installed here.", version));
  // Made inside the install root so that the later rename stays in one folder. mkdtemp fills in
  // the X's in place and gives the folder mode 0700, which it keeps, as unpack_package skips the
  // top folder's own entry.
  std::string pattern = (install.root / (std::string(kIncomingPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(fmt::format("Could not make a folder for the update in {}: {}",
                                       install.root.string(), platform::last_system_error_text()));
  const fs::path incoming(pattern);
  auto discard = [&](std::string why) -> std::expected<void, std::string> {
    std::error_code ec;
    fs::remove_all(incoming, ec);
    return std::unexpected(std::move(why));
  };

  if (auto unpacked = unpack_package(package, incoming); !unpacked)
    return discard(unpacked.error());
  if (!is_file(incoming / kProgramName, S_IXUSR) || !is_file(incoming / kSelfUpdateMarker))
    return discard(
        std::string("The update package does not hold the Oxle program for this install."));
  // Ties the content to the folder name: a package whose own file says 1.3.9 is not installed as
  // 1.4.0.
  const auto packaged = read_small_file(incoming / kVersionFile);
  if (!packaged || *packaged != version)
    return discard(fmt::format("The update package holds version {} instead of {}.",
                               packaged && !packaged->empty() ? *packaged : "(none)", version));
  {
    // Flushed before the rename and the link swap, so that `current` is not pointed at files that
    // are still waiting to be written.
    UniqueFd fd(::open(incoming.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || !sync_tree(fd.get()))
      return discard(fmt::format("Could not write the update to disk: {}",
                                 platform::last_system_error_text()));
  }

  // The folder takes the version's name; one left by an earlier, interrupted attempt goes first.
  const std::string folder(version);
  const fs::path target = install.root / folder;
  std::error_code ec;
  // A rename onto a folder that has contents would fail.
  fs::remove_all(target, ec);
  if (::rename(incoming.c_str(), target.c_str()) != 0)
    return discard(
        fmt::format("Could not put the update in place: {}", platform::last_system_error_text()));
  if (auto switched = point_current_at(install, folder); !switched) {
    // point_current_at reports failure only while `current` still names the old folder, so the new
    // one can go.
    fs::remove_all(target, ec);
    return std::unexpected(fmt::format("Could not switch to the update: {}", switched.error()));
  }
  return {};
}

std::expected<void, std::string> restore_current(const SelfUpdatingInstall& install) {
  // That folder is still in place, since install_package refuses its name and works beside it.
  return point_current_at(install, install.running_folder);
}

void remove_previous_versions(const SelfUpdatingInstall& install) {
  std::error_code ec;
  // A root that cannot be opened gives an empty loop, and nothing is removed.
  for (const auto& entry : fs::directory_iterator(install.root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == install.running_folder || name == kCurrentLink) continue;
    // Only what the install script and the updater make: version folders, unfinished folders
    // and the link's temporary name. Anything else in the folder is not ours to remove.
    const bool ours = (parse_version(name) && entry.is_directory(ec) && !entry.is_symlink(ec)) ||
                      name.starts_with(kIncomingPrefix) || name == kLinkTemp;
    // remove_all deletes a symlink itself and not what it points to, so clearing a leftover
    // temporary link does not touch the folder it names.
    if (ours) fs::remove_all(entry.path(), ec);
  }
}

}  // namespace oxle::updates
