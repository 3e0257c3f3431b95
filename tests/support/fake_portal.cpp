/*
 * Runs a private D-Bus daemon and a fake desktop portal as child processes, so tests do not depend
 * on the session they run in. The bus comes first: its address is read from the daemon's output
 * and handed to the portal script through the environment. After the script reports that it is
 * ready, each command is one line written to it and one line read back. Destructors stop the
 * children and reap them.
 */
#include "support/fake_portal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace oxle::test {
namespace {

std::string source_dir() {
  const char* dir = std::getenv("OXLE_TEST_SOURCE_DIR");
  return dir ? dir : ".";
}

// Starts argv with its standard input and output on pipes; -1 on failure.
pid_t spawn_piped(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  int* to_child, int* from_child, bool quiet = false) {
  // Index 0 of a pipe is its read end and index 1 its write end: the child reads from in[0] and
  // writes to out[1], and the parent keeps the other two.
  int in[2], out[2];
  // Close-on-exec keeps the original descriptors out of the child, which gets only the duplicates
  // made below. Holding a copy of its own input's write end, it would not see end of file when the
  // parent closes.
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The given variables replace the inherited ones of the same name (a test may itself run on a
  // session bus).
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& given) {
      // The comparison includes the equals sign, so a variable whose name merely begins with a
      // given name is kept.
      return entry.substr(0, entry.find('=') + 1) == given.substr(0, given.find('=') + 1);
    });
    if (!replaced) env_store.emplace_back(entry);
  }
  for (const auto& e : env) env_store.push_back(e);
  // Pointers are taken only after env_store is complete, because growing the vector could move the
  // strings.
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // There is no PATH search here, so the first argument must be a path to the program.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return -1;
  }
  *to_child = in[1];
  *from_child = out[0];
  return pid;
}

// Reads one byte at a time so that nothing after the newline is consumed and lost to the next
// call. The timeout applies to each wait for a byte, not to the whole line. End of file, an error
// or a timeout returns false.
bool read_line_from(int fd, std::string& line, int timeout_ms) {
  line.clear();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char c;
    if (::read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line.push_back(c);
  }
}

void end(pid_t pid) {
  // A child that did not start has pid -1, and kill would take that as every process it may
  // signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateBus::PrivateBus() {
  int to = -1, from = -1;
  pid_ = spawn_piped({"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                      "--config-file=" + source_dir() + "/tests/support/portal/bus.conf"},
                     {}, &to, &from, /*quiet=*/true);
  if (pid_ < 0) return;
  ::close(to);
  std::string line;
  if (read_line_from(from, line, 5000)) address_ = line;
  ::close(from);
}

PrivateBus::~PrivateBus() { end(pid_); }

FakePortal::FakePortal(const PrivateBus& bus, const PortalOptions& options) {
  std::vector<std::string> args{"/usr/bin/python3",
                                source_dir() + "/tests/support/portal/fake_portal.py", "--version",
                                std::to_string(options.version)};
  if (options.accent) args.insert(args.end(), {"--accent", *options.accent});
  if (options.scheme) args.insert(args.end(), {"--scheme", std::to_string(*options.scheme)});
  pid_ = spawn_piped(args, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()}, &to_, &from_);
  std::string line;
  // The pid is tested first, so the output is not read when no child was started.
  ready_ = pid_ > 0 && read_line(line) && line == "ready";
}

FakePortal::~FakePortal() {
  if (to_ >= 0) ::close(to_);
  if (from_ >= 0) ::close(from_);
  end(pid_);
}

bool FakePortal::read_line(std::string& line) { return read_line_from(from_, line, 10000); }

// Waits for the answer before returning, so a test can rely on the script having answered ok when
// this gives true.
bool FakePortal::command(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  std::string answer;
  return read_line(answer) && answer == "ok";
}

}  // namespace oxle::test
