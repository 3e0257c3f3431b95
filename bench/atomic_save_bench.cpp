// Atomic-save latency and throughput beside the floor of a plain write + fsync + rename of the
// same bytes. Goal: a save costs at most twice the floor.
//   cmake --build build/<dir> --target atomic_save_bench && build/<dir>/atomic_save_bench [dir]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/atomic_save.h"
#include "storage/text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
}

struct Stats {
  double median_us, p95_us, mib_per_s;
};

template <typename Save>
Stats measure(int rounds, std::size_t bytes, Save save) {
  std::vector<double> us;
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    save();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double total_s = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 95 / 100],
          static_cast<double>(bytes) * rounds / total_s / (1024.0 * 1024.0)};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (base / "oxle-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  // The save's inter-process lock file lives in the configuration folder: keep it here too.
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

  std::printf("folder: %s\n", dir.c_str());
  std::printf("%-8s %-22s %12s %12s %12s\n", "size", "operation", "median us", "p95 us", "MiB/s");
  for (const std::size_t size : {std::size_t{4096}, std::size_t{1} << 20}) {
    const std::string doc = json_document(size);
    const int rounds = size <= 4096 ? 400 : 60;
    const fs::path floor_target = dir / "floor.json";
    const fs::path json_target = dir / "doc.json";
    const fs::path bytes_target = dir / "note.md";
    auto check = [](std::string_view s) { return oxle::storage::is_valid_utf8(s); };
    // Warm up each path once so the first round's file creation is not counted.
    plain_save(floor_target, doc);
    (void)oxle::storage::save_json_atomic(json_target, doc, true);
    (void)oxle::storage::write_file_atomic(bytes_target, doc, check);

    const Stats floor = measure(rounds, doc.size(), [&] { plain_save(floor_target, doc); });
    const Stats json = measure(rounds, doc.size(), [&] {
      if (!oxle::storage::save_json_atomic(json_target, doc, true)) std::exit(1);
    });
    const Stats bytes = measure(rounds, doc.size(), [&] {
      if (!oxle::storage::write_file_atomic(bytes_target, doc, check)) std::exit(1);
    });
    const char* label = size <= 4096 ? "4 KiB" : "1 MiB";
    std::printf("%-8s %-22s %12.1f %12.1f %12.1f\n", label, "write+fsync+rename", floor.median_us,
                floor.p95_us, floor.mib_per_s);
    std::printf("%-8s %-22s %12.1f %12.1f %12.1f   ratio %.2f\n", label, "save_json_atomic",
                json.median_us, json.p95_us, json.mib_per_s, json.median_us / floor.median_us);
    std::printf("%-8s %-22s %12.1f %12.1f %12.1f   ratio %.2f\n", label, "write_file_atomic",
                bytes.median_us, bytes.p95_us, bytes.mib_per_s, bytes.median_us / floor.median_us);
  }
  fs::remove_all(dir);
  return 0;
}
