// Starting things outside the program: the system's default handler for an address or a file,
// and programs started with an argument vector (never through a shell).
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace oxle::platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Opens `uri` (http, https, mailto, tel, or file://) with the user's default handler.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  // Opens a local file or folder with its default application (the file manager for a folder).
  virtual std::expected<void, std::string> open_path(const std::string& path) = 0;
  // Starts `argv[0]` (looked up on the PATH when it has no slash) with the arguments, in a
  // session of its own with no descriptor of ours but the standard three; does not wait for it,
  // and reaps it when it ends. This is the one way the program starts other programs.
  virtual std::expected<void, std::string> spawn(const std::vector<std::string>& argv) = 0;
};

// The Linux launcher: GIO's default handlers and posix_spawn.
Launcher& system_launcher();

}  // namespace oxle::platform
