// media_browse's first page of a 20,000-entry folder against the floor of listing the same
// folder with readdir + lstat. Goal: within 2x of the floor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/asset_scope.h"
#include "media/browse.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void touch(const fs::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

// A music folder: album folders with covers, tracks of several kinds, photos and stray files.
void make_folder(const fs::path& dir) {
  fs::create_directories(dir);
  const char* extensions[] = {"mp3", "flac", "m4a", "jpg", "mkv", "txt", "nfo", "opus"};
  for (int i = 0; i < 19'900; ++i)
    touch(dir / ("Track " + std::to_string(i) + " - Artist." + extensions[i % 8]));
  for (int i = 0; i < 100; ++i) {
    const fs::path album = dir / ("Album " + std::to_string(i));
    fs::create_directories(album);
    touch(album / "cover.jpg");
    touch(album / "01.mp3");
  }
}

std::size_t floor_listing(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  std::size_t n = 0;
  struct stat st {};
  while (const dirent* e = ::readdir(d))
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++n;
  ::closedir(d);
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
  std::string pattern = (fs::temp_directory_path() / "oxle-media-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = fs::canonical(pattern);
  make_folder(root / "library");

  oxle::host::AssetScope assets;
  std::size_t items = 0, total = 0, listed = 0;
  auto browse = [&] {
    auto folder = oxle::media::resolve_beneath(root.string(), "library");
    auto page = oxle::media::browse_folder(&assets, *folder, {"library", 0, false, ""});
    if (!page) std::abort();
    items = page->items.size();
    total = page->total;
  };
  auto floor = [&] { listed = floor_listing(root / "library"); };

  constexpr int kRuns = 21;
  browse();  // warm the caches for both
  floor();
  const double floor_ms = median_ms(kRuns, floor);
  const double browse_ms = median_ms(kRuns, browse);
  std::printf("folder: 20,000 entries (%zu listed by the floor), page %zu of %zu\n", listed, items,
              total);
  std::printf("readdir + lstat floor: %8.2f ms (median of %d)\n", floor_ms, kRuns);
  std::printf("media_browse page 1:   %8.2f ms (median of %d)\n", browse_ms, kRuns);
  std::printf("ratio: %.2fx (goal: within 2x)\n", browse_ms / floor_ms);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
