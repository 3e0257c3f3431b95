// Atomic saves with a kept backup, and reads that fall back to the backup.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/poisonable_mutex.h"

namespace oxle::storage {

using ValidityTest = std::function<bool(std::string_view previous_bytes)>;

std::expected<void, std::string> save_json_atomic(const std::filesystem::path& path,
                                                  std::string_view text, bool check);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes,
                                                   const ValidityTest& previous_is_valid);
// The same procedure on an already opened directory (opened without following links) and a plain
// file name inside it; the path versions open the parent and call this. Used by notes, whose
// folders are walked by descriptor.
std::expected<void, std::string> write_file_atomic_at(int dir_fd, const std::string& file_name,
                                                      std::string_view bytes,
                                                      const ValidityTest& previous_is_valid);

struct BackupRead {
  std::string text;
  bool recovered = false;
};
std::expected<std::optional<BackupRead>, std::string> read_json_with_backup(
    const std::filesystem::path& path, bool check);

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// The process-wide lock of every replacement; always the innermost lock. The save procedure
// also holds an advisory lock on a file in the configuration folder while it replaces, so that
// two running copies of the program do not interleave their saves.
PoisonableMutex& storage_write_lock();

// A sibling of a stored file: its file name followed by `suffix` (".tmp", ".bak", ...).
std::filesystem::path sibling_path(const std::filesystem::path& target, std::string_view suffix);

// The read of `read_json_with_backup` with the caller's own test of an acceptable text.
std::expected<std::optional<BackupRead>, std::string> read_with_backup(
    const std::filesystem::path& path, const std::function<bool(std::string_view)>& acceptable);

// Validity tests shared by users:
bool is_valid_utf8(std::string_view bytes);
bool is_blank(std::string_view text);  // Unicode white space trimmed; U+FEFF is not white space

}  // namespace oxle::storage
