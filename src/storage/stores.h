// The named configuration stores: a fixed list of files in the configuration folder holding
// text the user interface owns.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::storage {

// The fixed file name of an accepted key, or "Unknown Oxle configuration store: {key}".
std::expected<std::string, std::string> store_file_name(std::string_view key);
// Whether an accepted store's text must be JSON (the secret stores hold Base64).
bool store_checked_as_json(std::string_view key);
// Where earlier versions kept the store: beside the executable.
std::optional<std::filesystem::path> legacy_store_path(std::string_view key);
// The store's file in the configuration folder, which is created when missing.
std::expected<std::filesystem::path, std::string> store_path(std::string_view key);

std::expected<std::string, std::string> load_app_config(std::string_view key);
std::expected<void, std::string> save_app_config(std::string_view key, std::string_view content);
std::expected<void, std::string> delete_app_config(std::string_view key);
// The configuration folder, created when missing.
std::expected<std::filesystem::path, std::string> app_config_dir();

}  // namespace oxle::storage
