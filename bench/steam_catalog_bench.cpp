// The games list's catalog pass over a 100,000-entry catalog (20 apps installed) against the
// floor of reading the same file's bytes. Goal: the checking pass runs at least half as fast as
// the read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/appinfo_writer.h"
#include "bench_support.h"
#include "steam_formats/appinfo.h"
#include "steam_games/games.h"

namespace fs = std::filesystem;
using namespace oxle::bench;
using namespace oxle::test;

namespace {

// App ids are ten times the numbers 1 to 100,000, so they run from 10 to 1,000,000 and fit the
// int32 that the appid field is cast to.
constexpr std::uint32_t kApps = 100'000;
// The catalog is split into kApps / kInstalled steps of 5,000 entries, one installed game per
// step. A count above kApps would make that step 0 and give every game the same id.
constexpr std::uint32_t kInstalled = 20;

// An app shaped like the ones Steam keeps: common facts, store associations, languages, launch
// options and depots.
AppEntry app(std::uint32_t id) {
  const std::string n = std::to_string(id);
  std::vector<KvField> languages;
  for (const char* l : {"english", "german", "french", "spanish", "russian", "schinese"})
    languages.push_back(kv_text(l, "1"));
  std::vector<KvField> depots;
  for (int d = 1; d <= 3; ++d) {
    // Depot ids come from the app id: app 70 gets 701, 702 and 703, the first for Windows and the
    // other two for Linux. The fixed digits put around them give each depot its own values, such
    // as gid 48257011187 and size 1701 for depot 701.
    const std::string depot = std::to_string(id * 10 + d);
    depots.push_back(kv_object(
        depot, {kv_object("config", {kv_text("oslist", d == 1 ? "windows" : "linux")}),
                kv_object("manifests", {kv_object("public", {kv_text("gid", "4825" + depot + "1187"),
                                                             kv_text("size", "1" + depot),
                                                             kv_text("download", "9" + depot)})}),
                kv_text("maxsize", "2" + depot)}));
  }
  // The branches object is a sibling of the numbered depots, so code that walks the children of
  // depots meets a key that is not a number.
  depots.push_back(kv_object("branches", {kv_object("public", {kv_text("buildid", "1" + n),
                                                               kv_text("timeupdated", "1700000000")})}));
  // The id is stored twice, as the entry's own id and as the appid field inside its tree. The type
  // depends on it as well: id % 7 == 3 gives DLC, so app 10 is DLC and app 70 is a game.
  return {id,
          {kv_object(
              "appinfo",
              {kv_int32("appid", static_cast<std::int32_t>(id)),
               kv_object("common",
                         {kv_text("name", "Game number " + n + ": The Sequel"),
                          kv_text("type", id % 7 == 3 ? "DLC" : "Game"),
                          kv_text("oslist", "windows,linux"), kv_text("osarch", "64"),
                          kv_text("icon", "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4"),
                          kv_text("clienticon", "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c"),
                          kv_int32("metacritic_score", static_cast<std::int32_t>(id % 100)),
                          kv_object("associations",
                                    {kv_object("0", {kv_text("type", "developer"),
                                                     kv_text("name", "Studio " + n)}),
                                     kv_object("1", {kv_text("type", "publisher"),
                                                     kv_text("name", "Publisher " + n)})}),
                          kv_object("languages", std::move(languages)),
                          kv_object("category", {kv_int32("category_2", 1), kv_int32("category_22", 1)}),
                          kv_uint64("steam_release_date", 1400000000ull + id),
                          kv_text("store_tags", "19 492 122 21 4182")}),
               kv_object("extended", {kv_text("developer", "Studio " + n),
                                      kv_text("homepage", "https://example.com/games/" + n)}),
               kv_object("config",
                         {kv_text("installdir", "Game " + n),
                          kv_object("launch", {kv_object("0", {kv_text("executable", "bin/game"),
                                                               kv_text("type", "default")})})}),
               kv_object("depots", std::move(depots))})},
          std::nullopt};
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the bytes have left its
  // buffer before the caller goes on to read the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The floor: open and read the file's bytes into memory.
std::size_t read_floor(const fs::path& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t done = 0;
  for (;;) {
    // Each read is limited to the space left in the buffer, so a file larger than the buffer is
    // cut short and never overruns it. The loop stops at the first result of 0 or less.
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done;
}

}  // namespace

int main() {
  const fs::path steam = make_temp_folder("oxle-steam-bench");

  std::vector<AppEntry> apps;
  apps.reserve(kApps);
  // The entries are made in ascending id order, 10, 20, 30 and so on, and reach the writer in that
  // order.
  for (std::uint32_t id = 1; id <= kApps; ++id) apps.push_back(app(id * 10));
  const std::string catalog = write_appinfo(29, apps);
  // Only the encoded bytes are needed from here on; this destroys the 100,000 entry trees before
  // anything is timed.
  apps.clear();
  const fs::path catalog_path = steam / "appcache/appinfo.vdf";
  write_file(catalog_path, catalog);

  // 20 installed games spread over the catalog, each with a manifest and an install folder.
  std::string list = "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() + "\" } }";
  // The one library listed is the temporary Steam folder itself, which is why the manifests and
  // install folders below go under its own steamapps.
  write_file(steam / "steamapps/libraryfolders.vdf", list);
  std::vector<std::uint32_t> installed;
  for (std::uint32_t i = 0; i < kInstalled; ++i) {
    // The ids run 70, 50070, 100070 up to 950070, and each has an entry because 95,007 is below
    // kApps. By the rule in app, three of them are DLC: 200070, 550070 and 900070.
    const std::uint32_t id = (i * (kApps / kInstalled) + 7) * 10;
    installed.push_back(id);
    const std::string n = std::to_string(id);
    // The installdir written here, the one in the app's catalog entry and the folder created below
    // must all read the same, such as "Game 70".
    write_file(steam / ("steamapps/appmanifest_" + n + ".acf"),
               "\"AppState\" { \"appid\" \"" + n + "\" \"name\" \"Game " + n +
                   "\" \"StateFlags\" \"4\" \"installdir\" \"Game " + n + "\" }");
    fs::create_directories(steam / "steamapps/common" / ("Game " + n));
  }
  // The loop already yields ascending ids; the sort keeps that order for parse_appinfo if the
  // formula above changes.
  std::sort(installed.begin(), installed.end());

  // The extra byte leaves room for one more read after the last catalog byte, and that read
  // returns 0 at the end of the file. Allocating here keeps the cost out of the timed floor.
  std::vector<char> buffer(catalog.size() + 1);
  std::size_t read_bytes = 0, kept = 0, listed = 0;
  auto floor = [&] { read_bytes = read_floor(catalog_path, buffer); };
  auto pass = [&] {
    // This parses the copy held in memory, so the pass time includes no file reading, whereas the
    // listing below is given just the folder's path.
    auto parsed = oxle::steam::parse_appinfo(catalog, installed);
    if (!parsed) std::abort();
    kept = parsed->value.object()->size();
  };
  auto listing = [&] {
    auto games = oxle::steam::steam_games(steam.string());
    if (!games) std::abort();
    listed = games->size();
  };

  // best_ms keeps the fastest of the 31 runs, since other load on the machine can only add time to
  // a run.
  constexpr int kRuns = 31;
  floor();  // the file in the page cache for every run
  pass();
  listing();
  const double floor_ms = best_ms(kRuns, floor);
  const double pass_ms = best_ms(kRuns, pass);
  const double list_ms = best_ms(kRuns, listing);
  const double mb = static_cast<double>(catalog.size()) / (1024.0 * 1024.0);
  std::printf("catalog: %u entries, %.1f MiB (version 29); %u installed, %zu kept, %zu listed\n",
              kApps, mb, kInstalled, kept, listed);
  // Dividing by 1000 turns milliseconds into seconds: 100 MiB in 50 ms prints as 2000 MiB/s.
  std::printf("read floor:         %8.2f ms  %8.0f MiB/s (%zu bytes, best of %d)\n", floor_ms,
              mb / (floor_ms / 1000), read_bytes, kRuns);
  std::printf("catalog pass:       %8.2f ms  %8.0f MiB/s\n", pass_ms, mb / (pass_ms / 1000));
  std::printf("steam_games total:  %8.2f ms  %8.0f MiB/s (read, pass, manifests, artwork, sort)\n",
              list_ms, mb / (list_ms / 1000));
  // Both handle the same number of bytes, so the size cancels out and the throughput ratio is the
  // floor's time over the pass's. A floor of 20 ms and a pass of 40 ms give 0.50, which just meets
  // the goal; higher is better.
  std::printf("throughput ratio, catalog pass / read: %.2f (goal: at least 0.5)\n",
              floor_ms / pass_ms);

  std::error_code ec;
  fs::remove_all(steam, ec);
  return 0;
}
