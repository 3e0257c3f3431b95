// The shape checks of the workspace documents. The first byte of an input chooses the document
// (every document with rules, one without, and names that only look alike); the rest is its
// text. A document that passes must be JSON, as every reader of it assumes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "fuzz_check.h"
#include "storage/text.h"
#include "workspace/shapes.h"

namespace {

constexpr std::pair<std::string_view, std::string_view> kDocuments[] = {
    {"time", "time.json"},
    {"time", "pomodoro.json"},
    {"todos", "todos.json"},
    {"links", "links.json"},
    {"projects", "projects.json"},
    {"teams", "teams.json"},
    {"dashboard", "dashboard.json"},
    {"dashboard", "recent-activity.json"},
    {"teams", "bamboo_directory_cache.json"},
    {"oxle-ai", "anything.json"},
    {"Todos", "todos.json"},
    {"todos", "links.json"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& [folder, file] = kDocuments[data[0] % std::size(kDocuments)];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (oxle::workspace::validate_workspace_document(folder, file, text))
    FUZZ_CHECK(oxle::storage::parses_as_json(oxle::storage::strip_leading_boms(text)));
  return 0;
}
