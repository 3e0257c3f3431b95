/*
 * Fixed answers for the storage and workspace calls: those returning std::expected fail with "not
 * ready" and do no disk work, so a caller takes its error path. The plain checks ignore what is on
 * disk. Only the write lock holds state.
 */
#include "storage/atomic_save.h"
#include "storage/config_dir.h"
#include "workspace/workspace.h"

namespace oxle::storage {
std::expected<std::filesystem::path, std::string> resolve_config_dir() { return std::unexpected("not ready"); }
bool is_installed_build() { return false; }
std::expected<void, std::string> save_json_atomic(const std::filesystem::path&, std::string_view, bool) { return std::unexpected("not ready"); }
std::expected<void, std::string> write_file_atomic(const std::filesystem::path&, std::string_view, const ValidityTest&) { return std::unexpected("not ready"); }
std::expected<void, std::string> write_file_atomic_at(int, const std::string&, std::string_view, const ValidityTest&) { return std::unexpected("not ready"); }
std::expected<std::optional<BackupRead>, std::string> read_json_with_backup(const std::filesystem::path&, bool) { return std::unexpected("not ready"); }
std::expected<void, std::string> replace_file(const std::filesystem::path&, const std::filesystem::path&) { return std::unexpected("not ready"); }
// Built on the first call, which the language makes thread-safe, and then shared: callers lock one
// and the same mutex.
PoisonableMutex& storage_write_lock() { static PoisonableMutex m; return m; }
bool is_valid_utf8(std::string_view) { return true; }
bool is_blank(std::string_view t) { return t.empty(); }
}
namespace oxle::workspace {
std::expected<std::filesystem::path, std::string> workspace_root() { return std::unexpected("not ready"); }
}
