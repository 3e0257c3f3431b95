// The main window and the monitors as the window behaviour sees them. The host implements these
// over the window system; tests pass doubles.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oxle::window {

// A monitor's whole rectangle (not its work area), in physical pixels.
struct Monitor {
  std::optional<std::string> name;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  double scale = 1.0;
};

struct Point {
  std::int32_t x = 0, y = 0;  // physical pixels
};

// Queries answer nothing when they fail; failed operations are ignored by the callers.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual std::optional<bool> is_focused() = 0;
  virtual std::optional<bool> is_minimised() = 0;
  // The monitor the window is on; nothing when there is none or the query fails.
  virtual std::optional<Monitor> current_monitor() = 0;
  virtual void set_position(std::int32_t x, std::int32_t y) = 0;         // physical pixels
  virtual void set_size(std::uint32_t width, std::uint32_t height) = 0;  // logical pixels
  virtual void minimise() = 0;
};

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  // The connected monitors in the order the system reports them; nothing when they cannot be
  // listed.
  virtual std::optional<std::vector<Monitor>> monitors() = 0;
  virtual std::optional<Point> cursor_position() = 0;
};

// Waits of the behaviour's threads. Tests substitute one that returns at once, and one that
// returns false to end the monitor watcher.
class Pause {
 public:
  virtual ~Pause() = default;
  // Waits `duration`; false asks the caller's loop to end.
  virtual bool wait(std::chrono::milliseconds duration) = 0;
};

// Waits with the real clock, and never asks to stop.
Pause& real_pause();

}  // namespace oxle::window
