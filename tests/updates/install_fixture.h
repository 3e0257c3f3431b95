// A per-user install laid out as its install script makes it, in a temporary folder:
//   <root>/current -> 0.5.0, <root>/0.5.0/{oxle, Oxle.self-update, version}
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_home.h"
#include "updates/copy_kind.h"

namespace oxle::test {

class InstallTest : public ::testing::Test {
 protected:
  InstallTest() {
    root = std::filesystem::canonical(home.root()) / ".local/lib/app.velmoran.oxle";
    running = root / "0.5.0";
    write_text(running / "oxle", "program");
    ::chmod((running / "oxle").c_str(), 0755);
    write_text(running / "Oxle.self-update", "");
    write_text(running / "version", "0.5.0\n");
    std::filesystem::create_directory_symlink("0.5.0", root / "current");
  }

  updates::CopyCheck classify(bool key = true) {
    return updates::classify_copy(running / "oxle", key);
  }
  updates::SelfUpdatingInstall install() { return classify().install.value(); }
  std::string current_target() { return std::filesystem::read_symlink(root / "current").string(); }

  TempHome home;
  std::filesystem::path root, running;
};

}  // namespace oxle::test
