#include "vault/vault_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/nofollow.h"
#include "platform/system_error.h"
#include "storage/atomic_save.h"
#include "vault/document.h"
#include "workspace/workspace.h"

namespace oxle::vault {
namespace fs = std::filesystem;

namespace {

// Clears a buffer of plain vault text before it is released, so no decrypted item lingers in
// freed memory once the command is done.
class Wiped {
 public:
  explicit Wiped(std::string& text) : text_(text) {}
  ~Wiped() { sodium_memzero(text_.data(), text_.size()); }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;

 private:
  std::string& text_;
};

std::expected<fs::path, std::string> vault_path() {
  return workspace::workspace_path("vault", "vault.json");
}

std::optional<std::string> read_bytes(const fs::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  sodium_memzero(buffer, sizeof buffer);
  return bytes;
}

// Whether `path` is there, examined without following a link: false only for "no such file",
// every other failure is its system text.
std::expected<bool, std::string> is_present(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return std::unexpected(platform::last_system_error_text());
}

bool previous_is_valid(std::string_view bytes) { return is_valid_vault_payload(bytes); }

std::expected<void, std::string> save(const fs::path& path, std::string_view plain) {
  auto stored = encode_vault_payload(plain);
  if (!stored) return std::unexpected(stored.error());
  return storage::write_file_atomic(path, *stored, previous_is_valid);
}

}  // namespace

std::expected<std::string, std::string> vault_read(VaultSession& session) {
  auto held = session.hold();
  if (!held) return std::unexpected(held.error());
  if (!session.unlocked()) return std::unexpected(std::string(kAuthenticationRequired));
  auto path = vault_path();
  if (!path) return std::unexpected(path.error());
  const fs::path backup = storage::sibling_path(*path, ".bak");

  // An empty vault only when both files are truly absent: any other failure to examine them
  // must not read as an empty vault, which the next save would write over the real one.
  const auto file_present = is_present(*path);
  const auto backup_present = is_present(backup);
  const bool any_present = file_present.value_or(false) || backup_present.value_or(false);
  if (!any_present) {
    if (!file_present) return std::unexpected(file_present.error());
    if (!backup_present) return std::unexpected(backup_present.error());
    return std::string("[]");
  }

  for (const fs::path& candidate : {*path, backup}) {
    auto stored = read_bytes(candidate);
    if (!stored) continue;
    auto plain = decode_vault_payload(*stored);
    if (!plain) continue;
    Wiped wiped(*plain);
    if (auto saved = save(*path, *plain); !saved) return std::unexpected(saved.error());
    return std::string(*plain);
  }
  return std::unexpected(std::string(kCannotRecover));
}

std::expected<void, std::string> vault_write(VaultSession& session, std::string_view content) {
  auto held = session.hold();
  if (!held) return std::unexpected(held.error());
  if (!session.unlocked()) return std::unexpected(std::string(kAuthenticationRequired));
  if (auto valid = validate_vault_document(content); !valid) return std::unexpected(valid.error());
  auto path = vault_path();
  if (!path) return std::unexpected(path.error());
  return save(*path, content);
}

}  // namespace oxle::vault
