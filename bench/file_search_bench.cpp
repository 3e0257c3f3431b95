// media_search over a media root of 20,000 entries (folders of artists and albums, tracks, covers
// and stray files) against the floor of a plain breadth-first readdir walk of the same tree.
// The query matches nothing, so both visit every entry. Goal: within 1.25x of the floor.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "file_search/commands.h"

namespace fs = std::filesystem;
using namespace oxle::bench;

namespace {

// 20 artists, each with a cover and 9 albums of 110 files (the last of 109): 20,000 entries
// below the root.
std::size_t make_tree(const fs::path& root) {
  const char* extensions[] = {"mp3", "flac", "m4a", "jpg", "txt", "opus", "nfo", "mkv"};
  std::size_t entries = 0;
  for (int a = 0; a < 20; ++a) {
    const fs::path artist = root / ("Artist " + std::to_string(a));
    fs::create_directories(artist);
    touch(artist / "cover.jpg");
    entries += 2;
    for (int b = 0; b < 9; ++b) {
      const fs::path album = artist / ("Album " + std::to_string(b));
      fs::create_directories(album);
      ++entries;
      for (int t = 0; t < (b == 8 ? 109 : 110); ++t, ++entries)
        touch(album / ("Track " + std::to_string(t) + " - Title." + extensions[t % 8]));
    }
  }
  return entries;
}

std::size_t floor_walk(const fs::path& root) {
  std::deque<std::string> queue{root.string()};
  std::size_t n = 0;
  while (!queue.empty()) {
    const std::string dir = std::move(queue.front());
    queue.pop_front();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      ++n;
      if (e->d_type == DT_DIR) queue.push_back(dir + "/" + std::string(name));
    }
    ::closedir(d);
  }
  return n;
}

}  // namespace

int main() {
  const fs::path home = make_temp_folder("oxle-search-bench");
  const fs::path library = home / "library";
  const std::size_t made = make_tree(library);
  // The configuration lives in the temporary home; the one media root is the tree.
  use_home(home);
  fs::create_directories(home / ".config/app.velmoran.oxle");
  std::ofstream(home / ".config/app.velmoran.oxle/media_roots.json")
      << R"([{"id":"folder-1","name":"library","path":")" << library.string()
      << R"(","kind":"custom"}])";

  std::size_t hits = 0, walked = 0;
  bool limited = false;
  auto search = [&] {
    auto result = oxle::file_search::media_search("no-such-name");
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().c_str());
      std::abort();
    }
    hits = result->hits.size();
    limited = result->limited;
  };
  auto floor = [&] { walked = floor_walk(library); };

  constexpr int kRuns = 21;
  search();  // warm the caches for both
  floor();
  const double floor_ms = median_ms(kRuns, floor);
  const double search_ms = median_ms(kRuns, search);
  std::printf("tree: %zu entries (%zu walked by the floor); %zu hits, limited %s\n", made, walked,
              hits, limited ? "yes" : "no");
  print_against_floor("breadth-first readdir floor", floor_ms, "media_search", search_ms, kRuns,
                      "within 1.25x");

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
