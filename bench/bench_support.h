// What the benchmarks share: a fresh folder to work in, timing a body over many runs, and the
// lines that set a measured operation beside its floor.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace oxle::bench {

using Clock = std::chrono::steady_clock;

// The milliseconds of each of `runs` calls of `body`, fastest first.
template <typename F>
std::vector<double> sorted_times_ms(int runs, F&& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times;
}

template <typename F>
double median_ms(int runs, F&& body) {
  const std::vector<double> times = sorted_times_ms(runs, body);
  return times[times.size() / 2];
}

template <typename F>
double best_ms(int runs, F&& body) {
  return sorted_times_ms(runs, body).front();
}

// A new empty folder named after `name` in `base`, as a canonical path; the bench ends when it
// cannot be made.
inline std::filesystem::path make_temp_folder(
    const std::string& name, const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
  std::string pattern = (base / (name + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return std::filesystem::canonical(pattern);
}

// The home and configuration folders inside `home`, so that a bench touches none of the user's.
inline void use_home(const std::filesystem::path& home) {
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}

// An empty file at `path`.
inline void touch(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

// The floor's median and the operation's, their labels padded alike, then the ratio of the two
// and the goal when there is one.
inline void print_against_floor(const char* floor_label, double floor_ms, const char* label,
                                double ms, int runs, const char* goal = nullptr) {
  const int width = static_cast<int>(std::max(std::strlen(floor_label), std::strlen(label))) + 1;
  std::printf("%-*s %8.2f ms (median of %d)\n", width, (std::string(floor_label) + ":").c_str(),
              floor_ms, runs);
  std::printf("%-*s %8.2f ms (median of %d)\n", width, (std::string(label) + ":").c_str(), ms,
              runs);
  if (goal)
    std::printf("ratio: %.2fx (goal: %s)\n", ms / floor_ms, goal);
  else
    std::printf("ratio: %.2fx\n", ms / floor_ms);
}

}  // namespace oxle::bench
