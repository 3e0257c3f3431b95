// A temporary home for a test: HOME and the XDG folders point into a fresh folder that is
// removed afterwards, so tests never touch the machine's own folders.
#pragma once

#include <filesystem>
#include <string>

namespace oxle::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path config_home() const { return root_ / ".config"; }
  std::filesystem::path data_home() const { return root_ / ".local/share"; }

 private:
  std::filesystem::path root_;
  std::string saved_[5];
  bool had_[5] = {};
};

// Writes `text` to `path`, creating parent folders.
void write_text(const std::filesystem::path& path, const std::string& text);
// The whole content of `path`, or nothing-as-empty with `exists` false.
std::string read_text(const std::filesystem::path& path);

}  // namespace oxle::test
