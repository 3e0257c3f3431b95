// Structural checks of the workspace documents: the fields and JSON types the tools rely on.
#pragma once

#include <string_view>

namespace oxle::workspace {

// Whether `text` (leading byte-order marks ignored) is an acceptable document for the file
// `file_name` of the sub-folder `sub_folder`. Documents without rules pass when they are JSON.
bool validate_workspace_document(std::string_view sub_folder, std::string_view file_name,
                                 std::string_view text);

}  // namespace oxle::workspace
