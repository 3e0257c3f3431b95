// media_metadata over a folder of 1,000 small tagged audio files (MP3, FLAC and WAV with text
// tags and an embedded cover) against the floor of reading the same files' bytes once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/audio_files.h"
#include "bench_support.h"
#include "host/asset_scope.h"
#include "media/metadata.h"

namespace fs = std::filesystem;
using namespace oxle::bench;

namespace {

// With the three formats taken in turn, 1,000 files make 334 MP3, 333 FLAC and 333 WAV.
constexpr int kFiles = 1000;

std::vector<std::string> make_library(const fs::path& music) {
  // A cover of 24 KiB, a typical embedded thumbnail.
  std::string cover(24 * 1024, '\0');
  // 31 and 251 share no factor, so the bytes pass through every value from 0 to 250 before they
  // repeat: 0, 31, 62 and so on.
  for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<char>(i * 31 % 251);
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    const char* ext = i % 3 == 0 ? ".mp3" : i % 3 == 1 ? ".flac" : ".wav";
    const std::string name = "Track " + std::to_string(i) + ext;
    const fs::path path = music / name;
    // The remainder that chose the extension also chooses the content, so the two must change
    // together. The audio has to be on disk before write_tags, which gets just the path and the
    // tags.
    if (i % 3 == 0) oxle::test::write_bytes(path, oxle::test::mp3_bytes(60));
    if (i % 3 == 1) oxle::test::write_bytes(path, oxle::test::flac_bytes(44100, 44100 * 200));
    if (i % 3 == 2) oxle::test::write_bytes(path, oxle::test::wav_bytes(8000, 1, 16000));
    oxle::test::TestTags tags{"Title " + std::to_string(i), "Artist", "Album",
                              {{"image/jpeg", 3, cover}}};
    if (!oxle::test::write_tags(path, tags)) std::abort();
    names.push_back(name);
  }
  return names;
}

std::size_t read_all(const fs::path& music, const std::vector<std::string>& names) {
  std::size_t total = 0;
  std::vector<char> buffer(1 << 16);
  for (const std::string& name : names) {
    const int fd = ::open((music / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    // Files over 64 KiB take several reads into the same buffer. The total grows by what each read
    // returned, and a read of 0 bytes marks the end of the file.
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
  }
  return total;
}

}  // namespace

int main() {
  const fs::path home = make_temp_folder("oxle-metadata-bench");
  use_home(home);
  // use_home has just pointed HOME at the temporary folder, so $HOME/Music in this file and the
  // path `music` below name the same folder.
  oxle::test::write_bytes(home / ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  const fs::path music = home / "Music";
  const std::vector<std::string> names = make_library(music);

  oxle::host::AssetScope assets;
  std::size_t bytes = 0, covers = 0;
  auto floor = [&] { bytes = read_all(music, names); };
  auto metadata = [&] {
    // The body runs ten times, one warm-up and nine timed runs; without the reset the printed
    // count would be the sum of them all.
    covers = 0;
    for (const std::string& name : names) {
      auto m = oxle::media::media_metadata(&assets, "music", name, false);
      if (!m) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), m.error().c_str());
        std::abort();
      }
      covers += m->cover_url.has_value();
    }
  };

  constexpr int kRuns = 9;
  floor();  // warm the page cache for both
  metadata();
  const double floor_ms = median_ms(kRuns, floor);
  const double metadata_ms = median_ms(kRuns, metadata);
  std::printf("folder: %d tagged files, %.1f MiB, %zu covers\n", kFiles, bytes / 1048576.0, covers);
  print_against_floor("read-every-byte floor", floor_ms, "media_metadata", metadata_ms, kRuns);

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
