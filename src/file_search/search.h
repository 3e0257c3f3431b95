// A bounded, breadth-first search of file and folder names below a set of root folders. It
// stops at fixed limits (entries examined, hits, time, depth) and says so, rather than scanning
// a whole disk. Links are never followed and names starting with "." are left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json.h"

namespace oxle::file_search {

struct SearchRoot {
  std::string id;
  std::string name;
  std::string path;
};

struct SearchHit {
  std::string root_id;
  std::string root_name;
  std::string path;   // relative to the root, "/" between segments
  std::string title;  // the entry's own name
  bool is_folder = false;
  bool operator==(const SearchHit&) const = default;
};

struct SearchResult {
  std::vector<SearchHit> hits;  // in the order found
  bool limited = false;         // cut short, or folders left out
};

// The monotonic clock read cheaply, to a few milliseconds: it is read before every entry.
std::chrono::steady_clock::time_point coarse_now();

struct Limits {
  std::size_t max_query_bytes = 1024;
  std::size_t max_entries = 20000;
  std::size_t max_hits = 80;
  std::chrono::seconds max_time{2};
  int max_level = 12;  // folders deeper than this below a root are not entered
  std::function<std::chrono::steady_clock::time_point()> now = coarse_now;
};

// Whether a file (by its name) may be a hit.
using AcceptFile = std::function<bool(std::string_view name)>;

// Finds the entries below `roots` whose path relative to their root contains every
// white-space-separated term of `query`, ignoring case. Folders are hits only with
// `folders_are_hits`; files only when `accept` takes them. Entries whose path cannot be given as
// text that names them again (names that are not UTF-8 or hold a backslash) are walked but never
// hits.
SearchResult search_files(const std::vector<SearchRoot>& roots, std::string_view query,
                          const AcceptFile& accept, bool folders_are_hits,
                          const Limits& limits = {});

// The lower-cased terms of a query; empty when it has none.
std::vector<std::string> query_terms(std::string_view query);

Json result_json(const SearchResult& result);

}  // namespace oxle::file_search
