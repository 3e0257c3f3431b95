/*
 * Hands addresses and files to GIO's default handlers and starts programs through posix_spawnp. A
 * local path is first turned into a file URI, so both kinds of opening share one call and one
 * error path. A started program is waited for by a detached thread, so the caller gets its answer
 * as soon as the start has succeeded or failed.
 */
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/launcher.h"
#include "platform/system_error.h"

extern char** environ;

namespace oxle::platform {
namespace {

class LinuxLauncher final : public Launcher {
 public:
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "No application can open this address.";
      if (error) g_error_free(error);
      return std::unexpected(message);
    }
    return {};
  }

  std::expected<void, std::string> open_path(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    std::string text = uri ? uri : "";
    g_free(uri);
    return open_uri(text);
  }

  std::expected<void, std::string> spawn(const std::vector<std::string>& argv) override {
    if (argv.empty()) return std::unexpected(std::string("Nothing to start."));
    std::vector<char*> args;
    // The pointers refer to the caller's strings without copying them, so argv must stay unchanged
    // until posix_spawnp returns. The array has to end in a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // The program may live for hours: it inherits no descriptor of ours beyond the standard
    // three (sockets, locks, the web engine's pipes).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself instead of setting errno, so rc is what gets
    // translated.
    if (rc != 0) return std::unexpected(system_error_text(rc));
    // Reap the child when it ends so it leaves no zombie behind.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

Launcher& system_launcher() {
  static LinuxLauncher launcher;
  return launcher;
}

}  // namespace oxle::platform
