// The save procedure: the new content goes to `.tmp` and is flushed; the previous content is
// kept as `.bak` when valid, or copied to a fresh `.invalid-N` when not; then one rename(2)
// puts `.tmp` in place and the folder is flushed so the rename itself survives a crash.
// Siblings are opened relative to the folder's descriptor and never through a symbolic link.
#include "storage/atomic_save.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/clock.h"
#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "storage/config_dir.h"
#include "storage/save_fault.h"
#include "storage/text.h"

namespace oxle::storage {

using platform::UniqueFd;

namespace testing {
namespace {
std::atomic<SaveStep> g_fault{SaveStep::None};
}
void fail_saves_at(SaveStep step) { g_fault.store(step); }
}  // namespace testing

namespace {

using Result = std::expected<void, std::string>;
using testing::SaveStep;

bool injected(SaveStep step) {
  if (testing::g_fault.load() != step) return false;
  errno = EIO;
  return true;
}

std::unexpected<std::string> os_error() {
  return std::unexpected(platform::last_system_error_text());
}

Result write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes a sibling whole and flushes it. `extra` is O_TRUNC or O_EXCL.
Result write_sibling(int dir_fd, const std::string& name, std::string_view bytes, int extra,
                     SaveStep write_step, SaveStep flush_step) {
  UniqueFd fd(
      ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extra, 0666));
  if (!fd) return os_error();
  if (injected(write_step)) return os_error();
  if (auto r = write_all(fd.get(), bytes); !r) return r;
  if (injected(flush_step) || ::fsync(fd.get()) != 0) return os_error();
  if (::close(fd.release()) != 0) return os_error();
  return {};
}

std::expected<std::string, int> read_fd(int fd) {
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The whole file, or the errno of the failure.
std::expected<std::string, int> read_all_at(int dir_fd, const char* name) {
  UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return read_fd(fd.get());
}

// Stages the previous content as `.bak.tmp`. A hard link to the very file that was read and
// checked costs no copy and no second data flush: its content is on disk already, and the save
// replaces the target by rename, so the old file is left to the backup alone. (A program that
// kept the old file open and rewrote it in place later would change the backup too; halving the
// flushes of every save is worth that.) Where links fail (FAT on a portable stick, some network
// shares, protected hard links) the backup is a flushed copy.
Result stage_backup(int dir_fd, int previous_fd, const std::string& staged,
                    std::string_view previous) {
  if (injected(SaveStep::Backup)) return os_error();
  if (::unlinkat(dir_fd, staged.c_str(), 0) != 0 && errno != ENOENT) return os_error();
  const std::string proc = "/proc/self/fd/" + std::to_string(previous_fd);
  if (::linkat(AT_FDCWD, proc.c_str(), dir_fd, staged.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return write_sibling(dir_fd, staged, previous, O_TRUNC, SaveStep::Backup, SaveStep::Backup);
}

// `sync` flushes the folder so the new name is on disk before success is reported, like a
// write-through move. The backup's rename skips it: the flush after the final rename, in the
// same folder, makes both durable, and until then the target still holds the previous content.
Result replace_at(int dir_fd, const std::string& from, const std::string& to, SaveStep step,
                  bool sync) {
  if (injected(step) || ::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) != 0)
    return std::unexpected(platform::replace_error_text(errno));
  if (sync && ::fsync(dir_fd) != 0) return std::unexpected(platform::replace_error_text(errno));
  return {};
}

// Holds the advisory lock on the configuration folder's lock file while a replacement runs.
std::expected<UniqueFd, std::string> lock_between_processes() {
  auto dir = resolve_config_dir();
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  UniqueFd fd(::open((*dir / ".oxle-storage.lock").c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return os_error();
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return os_error();
  }
  return fd;
}

// Steps 4 to 7 of the procedure; the caller holds both locks.
Result save_locked(int dir_fd, const std::string& name, std::string_view bytes,
                   const ValidityTest& previous_is_valid) {
  const std::string temp = name + ".tmp";
  if (auto r =
          write_sibling(dir_fd, temp, bytes, O_TRUNC, SaveStep::WriteTemp, SaveStep::FlushTemp);
      !r)
    return r;

  UniqueFd previous_fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  std::expected<std::string, int> previous = std::unexpected(errno);
  if (previous_fd) previous = read_fd(previous_fd.get());
  if (!previous && previous.error() != ENOENT)
    return std::unexpected(platform::system_error_text(previous.error()));
  if (previous) {
    if (previous_is_valid && previous_is_valid(*previous)) {
      const std::string staged = name + ".bak.tmp";
      if (auto r = stage_backup(dir_fd, previous_fd.get(), staged, *previous); !r) return r;
      if (auto r = replace_at(dir_fd, staged, name + ".bak", SaveStep::Backup, false); !r) return r;
    } else {
      auto now = platform::system_clock().unix_nanos();
      if (!now) return std::unexpected(now.error());
      std::string digits;
      for (platform::UnixNanos n = *now; digits.empty() || n != 0; n /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
      // O_EXCL: an earlier quarantined copy is never overwritten.
      if (auto r = write_sibling(dir_fd, name + ".invalid-" + digits, *previous, O_EXCL,
                                 SaveStep::Backup, SaveStep::Backup);
          !r)
        return r;
    }
  }
  return replace_at(dir_fd, temp, name, SaveStep::Replace, true);
}

std::expected<PoisonGuard, std::string> lock_storage() {
  return lock_or_error(storage_write_lock());
}

}  // namespace

PoisonableMutex& storage_write_lock() {
  static PoisonableMutex lock;
  return lock;
}

std::filesystem::path sibling_path(const std::filesystem::path& target, std::string_view suffix) {
  return target.parent_path() / (target.filename().string() + std::string(suffix));
}

std::expected<void, std::string> write_file_atomic_at(int dir_fd, const std::string& file_name,
                                                      std::string_view bytes,
                                                      const ValidityTest& previous_is_valid) {
  auto guard = lock_storage();
  if (!guard) return std::unexpected(guard.error());
  auto between = lock_between_processes();
  if (!between) return std::unexpected(between.error());
  return save_locked(dir_fd, file_name, bytes, previous_is_valid);
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes,
                                                   const ValidityTest& previous_is_valid) {
  auto guard = lock_storage();
  if (!guard) return std::unexpected(guard.error());
  auto between = lock_between_processes();
  if (!between) return std::unexpected(between.error());
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(platform::system_error_text(EISDIR));
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return os_error();
  return save_locked(dir.get(), name, bytes, previous_is_valid);
}

std::expected<void, std::string> save_json_atomic(const std::filesystem::path& path,
                                                  std::string_view text, bool check) {
  if (check && !is_nonblank_json(text))
    return std::unexpected(std::string("Refusing to save empty or invalid JSON"));
  return write_file_atomic(path, text, [check](std::string_view previous) {
    // Accepted JSON is valid UTF-8 already (its strings are checked, the rest is ASCII).
    if (check) return is_nonblank_json(previous);
    return is_valid_utf8(previous) && !is_blank(previous);
  });
}

std::expected<std::optional<BackupRead>, std::string> read_with_backup(
    const std::filesystem::path& path, const std::function<bool(std::string_view)>& acceptable) {
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  const std::string name = path.filename().string();
  const std::string backup = name + ".bak";
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dir_error = dir ? 0 : errno;

  auto read = [&](const std::string& file) -> std::expected<std::string, int> {
    if (!dir) return std::unexpected(dir_error);
    return read_all_at(dir.get(), file.c_str());
  };
  auto current = read(name);
  if (current && acceptable(*current)) return BackupRead{std::move(*current), false};
  if (!current && current.error() == ENOENT) {
    struct stat st {};
    const bool backup_missing =
        !dir ? dir_error == ENOENT
             : ::fstatat(dir.get(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                   errno == ENOENT;
    if (backup_missing) return std::optional<BackupRead>();
  }
  auto previous = read(backup);
  if (previous && acceptable(*previous)) return BackupRead{std::move(*previous), true};
  return std::unexpected(
      fmt::format("Cannot recover {}. Original files were preserved.", lossy_utf8(path.string())));
}

std::expected<std::optional<BackupRead>, std::string> read_json_with_backup(
    const std::filesystem::path& path, bool check) {
  return read_with_backup(path, [check](std::string_view text) {
    if (!is_valid_utf8(text) || is_blank(text)) return false;
    return !check || parses_as_json(strip_leading_boms(text));
  });
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(platform::replace_error_text(errno));
  std::filesystem::path parent = to.parent_path();
  if (parent.empty()) parent = ".";
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fsync(dir.get()) != 0) return std::unexpected(platform::replace_error_text(errno));
  return {};
}

}  // namespace oxle::storage
