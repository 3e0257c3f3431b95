// media_browse's first page of a 20,000-entry folder against the floor of listing the same
// folder with readdir + lstat. Goal: within 2x of the floor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "host/asset_scope.h"
#include "media/browse.h"

namespace fs = std::filesystem;
using namespace oxle::bench;

namespace {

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

}  // namespace

int main() {
  const fs::path root = make_temp_folder("oxle-media-bench");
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
  print_against_floor("readdir + lstat floor", floor_ms, "media_browse page 1", browse_ms, kRuns,
                      "within 2x");

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
