// Steam folders for tests: the library list, app manifests, install folders and files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::test {

// `text` in double quotes with the key-value format's escapes.
std::string vdf_quote(std::string_view text);

// <steam>/steamapps/libraryfolders.vdf listing `libraries` under the keys 0, 1, ...
void write_library_folders(const std::filesystem::path& steam,
                           const std::vector<std::filesystem::path>& libraries);

// The text of an app manifest; `extra` is added inside the root object as it is.
std::string manifest_text(std::uint32_t id, std::string_view name, std::string_view install_dir,
                          std::string_view state_flags, std::string_view extra = "");

// <library>/steamapps/appmanifest_<id>.acf for an installed app, and its install folder
// steamapps/common/<install_dir> unless `make_folder` is false.
void add_installed_app(const std::filesystem::path& library, std::uint32_t id,
                       std::string_view name, bool make_folder = true,
                       std::string_view state_flags = "4");

// Writes `bytes` to `path`, creating the parent folders.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// A file of `size` bytes (an image stand-in), creating the parent folders.
void write_sized(const std::filesystem::path& path, std::size_t size);

}  // namespace oxle::test
