// The workspace: the data folder of JSON documents inside the configuration folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace oxle::workspace {

// The data folder: config dir / "data", created with parents, canonical.
std::expected<std::filesystem::path, std::string> workspace_root();

}  // namespace oxle::workspace
