// The workspace: the data folder of JSON documents inside the configuration folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::workspace {

// The data folder: config dir / "data", created with parents, canonical.
std::expected<std::filesystem::path, std::string> workspace_root();

// The checked path of a document: an approved sub-folder (created when missing) and a simple
// JSON file name, both staying inside the data folder.
std::expected<std::filesystem::path, std::string> workspace_path(std::string_view sub_path,
                                                                 std::string_view file_name);

struct WorkspaceReadResult {
  std::string content;
  bool recovered = false;
};

// Nothing when neither the document nor its backup exists.
std::expected<std::optional<WorkspaceReadResult>, std::string> workspace_read(
    std::string_view sub_path, std::string_view file_name);
std::expected<void, std::string> workspace_write(std::string_view sub_path,
                                                 std::string_view file_name,
                                                 std::string_view content);

bool is_approved_sub_folder(std::string_view name);
bool is_simple_json_file_name(std::string_view name);

}  // namespace oxle::workspace
