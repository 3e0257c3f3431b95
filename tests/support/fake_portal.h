// A private D-Bus session bus (nothing on it starts on demand) and a stand-in for the desktop
// portal's Settings interface on it, for tests of the desktop-settings client.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace oxle::test {

class PrivateBus {
 public:
  PrivateBus();  // starts dbus-daemon; address() is empty when it could not be started
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

struct PortalOptions {
  int version = 2;                    // 1: Read only (value in two variants); 2: ReadOne too
  std::optional<std::string> accent;  // "R,G,B"
  std::optional<int> scheme;
};

class FakePortal {
 public:
  FakePortal(const PrivateBus& bus, const PortalOptions& options);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  bool ready() const { return ready_; }
  // Sends one command (see fake_portal.py) and waits for its answer.
  bool command(const std::string& line);

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool ready_ = false;
  bool read_line(std::string& line);
};

}  // namespace oxle::test
