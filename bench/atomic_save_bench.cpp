// Atomic-save latency beside the floor of a plain write + fsync + rename of the same bytes with
// the folder fsync that makes the rename durable (the save does the same flushes, and must keep
// them). Goal: a save costs at most twice the floor. The three operations take turns in every
// round, so a busy machine slows all of them alike; medians of many rounds.
//   cmake --preset bench && cmake --build --preset bench && build/bench/atomic_save_bench [dir]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "storage/atomic_save.h"
#include "storage/text.h"

namespace fs = std::filesystem;
using oxle::bench::Clock;

namespace {

std::string json_document(std::size_t size) {
  std::string text = "[";
  while (text.size() + 16 < size) text += "\"abcdefghijkl\",";
  text += "\"end\"]";
  return text;
}

void plain_save(const fs::path& target, const std::string& bytes) {
  const fs::path temp = target.string() + ".plain";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    std::perror("plain save");
    std::exit(1);
  }
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) {
    std::perror("folder fsync");
    std::exit(1);
  }
}

struct Stats {
  double median_us, p95_us;
};

Stats stats(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 95 / 100]};
}

template <typename Save>
double time_us(Save save) {
  const auto t0 = Clock::now();
  save();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path dir = oxle::bench::make_temp_folder("oxle-bench", base);
  // The save's inter-process lock file lives in the configuration folder: keep it here too.
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

  std::printf("folder: %s\n", dir.c_str());
  std::printf("%-8s %-30s %12s %12s\n", "size", "operation", "median us", "p95 us");
  for (const std::size_t size : {std::size_t{4096}, std::size_t{1} << 20}) {
    const std::string doc = json_document(size);
    const int rounds = size <= 4096 ? 600 : 300;
    const fs::path floor_target = dir / "floor.json";
    const fs::path json_target = dir / "doc.json";
    const fs::path bytes_target = dir / "note.md";
    auto check = [](std::string_view s) { return oxle::storage::is_valid_utf8(s); };
    // Warm up each path once so the first round's file creation is not counted.
    plain_save(floor_target, doc);
    (void)oxle::storage::save_json_atomic(json_target, doc, true);
    (void)oxle::storage::write_file_atomic(bytes_target, doc, check);

    std::vector<double> floor_us, json_us, bytes_us;
    for (int i = 0; i < rounds; ++i) {
      floor_us.push_back(time_us([&] { plain_save(floor_target, doc); }));
      json_us.push_back(time_us([&] {
        if (!oxle::storage::save_json_atomic(json_target, doc, true)) std::exit(1);
      }));
      bytes_us.push_back(time_us([&] {
        if (!oxle::storage::write_file_atomic(bytes_target, doc, check)) std::exit(1);
      }));
    }
    const Stats floor = stats(floor_us), json = stats(json_us), bytes = stats(bytes_us);
    // The ratio within each round, where the three ran under the same load.
    auto paired = [&](const std::vector<double>& us) {
      std::vector<double> ratios;
      for (std::size_t i = 0; i < us.size(); ++i) ratios.push_back(us[i] / floor_us[i]);
      return stats(ratios).median_us;
    };
    const char* label = size <= 4096 ? "4 KiB" : "1 MiB";
    std::printf("%-8s %-30s %12.1f %12.1f\n", label, "write+fsync+rename+folder fsync",
                floor.median_us, floor.p95_us);
    std::printf("%-8s %-30s %12.1f %12.1f   ratio %.2f (per round %.2f)\n", label,
                "save_json_atomic", json.median_us, json.p95_us, json.median_us / floor.median_us,
                paired(json_us));
    std::printf("%-8s %-30s %12.1f %12.1f   ratio %.2f (per round %.2f)\n", label,
                "write_file_atomic", bytes.median_us, bytes.p95_us,
                bytes.median_us / floor.median_us, paired(bytes_us));
  }
  fs::remove_all(dir);
  return 0;
}
