/*
 * Points the home and XDG variables at a fresh temporary folder and puts them back on destruction.
 * The environment belongs to the whole process, so nested homes must end in reverse order.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace oxle::test {
namespace {
// The index of a name here is also its index in saved_ and had_.
constexpr const char* kVars[5] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_CONFIG_DIRS"};
}

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "oxle-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in the string's own buffer.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (int i = 0; i < 5; ++i) {
    if (const char* v = std::getenv(kVars[i])) {
      // Tells an unset variable from one set to empty, so each is restored as it was.
      had_[i] = true;
      saved_[i] = v;
    }
  }
  ::setenv("HOME", root_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root_ / ".cache").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root_ / "etc-xdg").c_str(), 1);
}

TempHome::~TempHome() {
  for (int i = 0; i < 5; ++i) {
    if (had_[i]) {
      ::setenv(kVars[i], saved_[i].c_str(), 1);
    } else {
      ::unsetenv(kVars[i]);
    }
  }
  // Owner rights are added back first, in case a test removed them from the root; the error code
  // keeps the destructor from throwing.
  std::error_code ec;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  // A bare file name has no parent to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened gives an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace oxle::test
