// notes_list on a folder of 2,000 entries and notes_write of a 64 KiB note, each beside its floor:
// a plain readdir of the same folder, and a plain write + fsync + rename of the same bytes.
// Runs in a temporary configuration folder; prints the mean times and the ratios.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "notes/files.h"
#include "notes/locations.h"

namespace fs = std::filesystem;
using oxle::bench::Clock;

namespace {

double mean_us(int rounds, const std::function<void()>& body) {
  body();  // warm caches
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) body();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  const fs::path home = oxle::bench::make_temp_folder("oxle-notes-bench");
  oxle::bench::use_home(home);

  auto root = oxle::notes::managed_notes_root();
  if (!root) fail(root.error());
  const fs::path big = *root / "big";
  fs::create_directories(big);
  // A mix like a real notes folder: notes, backups, other files, folders.
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    if (i % 10 == 0) {
      fs::create_directory(big / ("folder-" + n));
    } else {
      const char* ext = i % 4 == 0 ? ".md.bak" : i % 7 == 0 ? ".png" : ".md";
      std::ofstream(big / ("note-" + n + ext)) << "x";
    }
  }

  std::size_t listed = 0;
  const double list_us = mean_us(200, [&] {
    auto entries = oxle::notes::list_notes("big");
    if (!entries) fail(entries.error());
    listed = entries->size();
  });
  const double readdir_us = mean_us(200, [&] {
    std::vector<std::string> names;
    DIR* dir = ::opendir(big.c_str());
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
  });

  const std::string content(64 * 1024, 'n');
  const double write_us = mean_us(100, [&] {
    oxle::notes::NoteWrite w;
    w.content = content;
    if (auto ok = oxle::notes::write_note("bench.md", w); !ok) fail(ok.error());
  });
  const fs::path plain = *root / "plain.md";
  const std::string plain_tmp = plain.string() + ".tmp";
  const double plain_us = mean_us(100, [&] {
    const int fd = ::open(plain_tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != (ssize_t)content.size() ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(plain_tmp.c_str(), plain.c_str()) != 0) {
      fail("plain write failed");
    }
  });

  std::printf("notes_list, 2,000 entries (%zu listed): %9.1f us   readdir: %9.1f us   ratio %.2f\n",
              listed, list_us, readdir_us, list_us / readdir_us);
  std::printf(
      "notes_write, 64 KiB:                   %9.1f us   write+fsync+rename: %9.1f us"
      "   ratio %.2f\n",
      write_us, plain_us, write_us / plain_us);

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
