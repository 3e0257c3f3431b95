/*
 * Chooses the configuration folder. The lookup and the installed-build test share one marker check
 * beside the executable, so both agree on what counts as portable.
 */
#include "storage/config_dir.h"

#include <sys/stat.h>

#include "platform/system_paths.h"
#include "storage/paths.h"

namespace oxle::storage {

std::optional<std::filesystem::path> portable_config_dir(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  struct stat st {};
  // Anything at the marker's path counts, a folder as much as a file; links are followed.
  if (::stat((folder / kPortableMarker).c_str(), &st) != 0) return std::nullopt;
  return folder / "config";
}

std::expected<std::filesystem::path, std::string> resolve_config_dir() {
  auto& paths = platform::system_paths();
  auto base = paths.config_home();
  if (!base) return std::unexpected(base.error());
  auto per_user = *base / kAppIdentifier;
  const auto executable = paths.executable_path();
  // Without the executable's path no marker can be looked for, so the per-user folder is used
  // instead of failing.
  if (!executable) return per_user;
  if (auto portable = portable_config_dir(*executable)) return *portable;
  return per_user;
}

bool is_installed_build() {
  const auto executable = platform::system_paths().executable_path();
  // An unknown executable path gives false, although the folder lookup then still picks the
  // per-user folder.
  return executable && !portable_config_dir(*executable);
}

}  // namespace oxle::storage
