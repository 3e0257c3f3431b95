// The system paths of a test: the XDG answers of the temp home, and an executable path the
// test chooses (none by default).
#pragma once

#include <optional>

#include "platform/system_paths.h"

namespace oxle::test {

class FakeSystemPaths : public platform::SystemPaths {
 public:
  std::optional<std::filesystem::path> executable;

  FakeSystemPaths() { platform::set_system_paths(this); }
  ~FakeSystemPaths() override { platform::set_system_paths(nullptr); }

  std::expected<std::filesystem::path, std::string> config_home() override {
    return platform::linux_system_paths().config_home();
  }
  std::expected<std::filesystem::path, std::string> data_home() override {
    return platform::linux_system_paths().data_home();
  }
  std::optional<std::filesystem::path> desktop_dir() override {
    return platform::linux_system_paths().desktop_dir();
  }
  std::optional<std::filesystem::path> user_dir(std::string_view key) override {
    return platform::linux_system_paths().user_dir(key);
  }
  std::optional<std::filesystem::path> executable_path() override { return executable; }
};

}  // namespace oxle::test
