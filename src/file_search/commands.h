#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/command_registry.h"
#include "file_search/search.h"

namespace oxle {

// media_search and notes_search.
void register_file_search_commands(CommandRegistry& registry);

namespace file_search {

// Folders and media files below the media roots.
std::expected<SearchResult, std::string> media_search(std::string_view query);
// Note files below the active notes folder.
std::expected<SearchResult, std::string> notes_search(std::string_view query);

}  // namespace file_search
}  // namespace oxle
