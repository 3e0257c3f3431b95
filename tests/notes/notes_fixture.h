// A temporary home with the notes folders laid out as the program finds them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "notes/locations.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::test {

namespace fs = std::filesystem;

class NotesTest : public ::testing::Test {
 protected:
  TempHome home;
  FakeHost host;

  fs::path config() const { return home.config_home() / "app.velmoran.oxle"; }
  fs::path managed() const { return config() / "data" / "notes"; }
  fs::path locations_file() const { return config() / "notes_locations.json"; }

  // An approved folder outside the managed one, written straight into the locations file.
  std::string approve(const fs::path& folder, const std::string& id) {
    fs::create_directories(folder);
    auto locations = notes::load_notes_locations();
    EXPECT_TRUE(locations.has_value());
    locations->roots.push_back({id, fs::canonical(folder).string()});
    EXPECT_TRUE(notes::save_notes_locations(*locations).has_value());
    return "@" + id;
  }

  Reply call(const std::string& name, const Json& args = Json::object()) {
    return host.call(name, args);
  }

  // The error text of a call that must fail.
  std::string error_of(const std::string& name, const Json& args) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply.has_value())
        << name << " " << args.dump() << " answered " << (reply ? reply->dump() : "");
    return reply ? std::string() : reply.error();
  }

  static bool exists_no_follow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
  }
};

// Every entry under `folder`, as relative paths; used to show that nothing was created.
inline std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    out.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace oxle::test
