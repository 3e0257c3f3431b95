// media_search over a media root of 20,000 entries (folders of artists and albums, tracks, covers
// and stray files) against the floor of a plain breadth-first readdir walk of the same tree.
// The query matches nothing, so both visit every entry. Goal: within 1.25x of the floor.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_search/commands.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void touch(const fs::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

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

template <typename F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "oxle-search-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path home = fs::canonical(pattern);
  const fs::path library = home / "library";
  const std::size_t made = make_tree(library);
  // The configuration lives in the temporary home; the one media root is the tree.
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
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
  std::printf("breadth-first readdir floor: %8.2f ms (median of %d)\n", floor_ms, kRuns);
  std::printf("media_search:                %8.2f ms (median of %d)\n", search_ms, kRuns);
  std::printf("ratio: %.2fx (goal: within 1.25x)\n", search_ms / floor_ms);

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
