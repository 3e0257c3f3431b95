// The invoke router as the page reaches it, with every command of the program, in a temporary
// home and with doubles for everything that would leave the process: pickers, the launcher, the
// key stores, the clock, HTTP (FakeHost's client, also behind the scoped HTTP plug-in), and the
// framework host (whose exit and restart are only recorded).
// Asynchronous commands run inline, so one call answers before it returns.
//
// Used by the router fuzz target and by tests that go through the whole route. A feature whose
// commands reach something new outside the process (a server, a verifier) adds its double here,
// so the fuzz target covers those commands too.
#pragma once

#include <string>
#include <string_view>

#include "commands/ipc_router.h"
#include "storage/fake_system_paths.h"
#include "support/fake_platform.h"
#include "support/fake_services.h"
#include "support/recording_framework_host.h"
#include "support/temp_home.h"

namespace oxle::test {

class RouterSandbox {
 public:
  RouterSandbox();
  ~RouterSandbox();
  RouterSandbox(const RouterSandbox&) = delete;
  RouterSandbox& operator=(const RouterSandbox&) = delete;

  // A request as the page sends it; the answer must come exactly once, before this returns.
  Reply call_text(std::string_view request);
  Reply call(std::string_view name, const Json& args);

  // A few folders and files for the commands to find: a notes folder (with a folder whose name
  // ends in a note extension), Music and Videos, and a legacy desktop folder to migrate.
  void add_sample_files();

  TempHome home;
  FakeSystemPaths paths;
  MemoryKeyStore keyring;
  MemoryKeyStore key_file;
  SteppingClock clock;
  FakeHost host;  // the services' doubles (tests/support/fake_services.h) and the registry
  RecordingFrameworkHost framework;
  IpcRouter router;
};

}  // namespace oxle::test
