// The configuration folder: per-user, or beside the executable in portable mode.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace oxle::storage {

// The per-user folder ($XDG_CONFIG_HOME/app.velmoran.oxle), or `config` beside the executable
// when the portable marker `Oxle.portable` lies beside it. Created when missing.
std::expected<std::filesystem::path, std::string> resolve_config_dir();

// True when the executable's path is known and no portable marker lies beside it.
bool is_installed_build();

}  // namespace oxle::storage
