/*
 * Each search reads its roots anew on every call, passes them to search_files with a test for file
 * names, and returns a root-loading error unchanged; the commands turn either outcome into a
 * reply.
 */
#include "file_search/commands.h"

#include "media/library.h"
#include "media/roots.h"
#include "notes/files.h"
#include "notes/locations.h"

namespace oxle {
namespace file_search {

std::expected<SearchResult, std::string> media_search(std::string_view query) {
  auto media_roots = media::load_media_roots();
  if (!media_roots) return std::unexpected(media_roots.error());
  std::vector<SearchRoot> roots;
  for (auto& root : *media_roots) roots.push_back({root.id, root.name, root.path});
  // With true, a folder whose name matches is a hit even if it holds no media; the name test
  // applies to files alone.
  return search_files(
      roots, query,
      [](std::string_view name) { return media::media_kind_of_name(name).has_value(); }, true);
}

std::expected<SearchResult, std::string> notes_search(std::string_view query) {
  auto context = notes::notes_context();
  if (!context) return std::unexpected(context.error());
  // The reference becomes each hit's rootId, and hit paths are relative to this one folder.
  const std::vector<SearchRoot> roots{{context->reference, "Notes", context->path}};
  return search_files(
      roots, query,
      [](std::string_view name) {
        // Folders are walked but never hits, though their names still count: "work plan" finds an
        // accepted file "plan" inside "work".
        return notes::is_supported_note_file(std::filesystem::path(name));
      },
      false);
}

}  // namespace file_search

namespace {

Reply search_reply(const std::expected<file_search::SearchResult, std::string>& result) {
  if (!result) return fail(result.error());
  return file_search::result_json(*result);
}

}  // namespace

void register_file_search_commands(CommandRegistry& registry) {
  registry.add("media_search", RunMode::AsyncBlocking, [](Call& call) {
    return search_reply(file_search::media_search(call.args.text("query")));
  });
  registry.add("notes_search", RunMode::AsyncBlocking, [](Call& call) {
    return search_reply(file_search::notes_search(call.args.text("query")));
  });
}

}  // namespace oxle
