// Names and folders of the configuration layer used beyond the folder lookup itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace oxle::storage {

inline constexpr std::string_view kAppIdentifier = "app.velmoran.oxle";
inline constexpr std::string_view kPortableMarker = "Oxle.portable";

// `config` beside the executable when the portable marker lies there.
std::optional<std::filesystem::path> portable_config_dir(const std::filesystem::path& executable);

}  // namespace oxle::storage
