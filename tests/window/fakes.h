// Doubles of the window system for the window-behaviour tests: a window and monitor source that
// record every operation in order, a taskbar setting, and pauses that return at once.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/taskbar_alignment.h"
#include "window/main_window.h"
#include "window/window_system.h"

namespace oxle::window::test {

inline Monitor monitor(std::optional<std::string> name, std::int32_t x, std::int32_t y,
                       std::uint32_t w, std::uint32_t h, double scale = 1.0) {
  return Monitor{std::move(name), x, y, w, h, scale};
}

class FakeSystem : public MainWindow, public MonitorSource {
 public:
  // What the queries answer; nothing stands for a failed query.
  std::optional<bool> focused = true;
  std::optional<bool> minimised = false;
  std::optional<Monitor> current = monitor("primary", 0, 0, 1920, 1080);
  std::optional<std::vector<Monitor>> listed = std::vector<Monitor>{};
  std::optional<Point> cursor;

  std::optional<bool> is_focused() override { return answer("is_focused", focused); }
  std::optional<bool> is_minimised() override { return answer("is_minimised", minimised); }
  std::optional<Monitor> current_monitor() override { return answer("current_monitor", current); }
  std::optional<std::vector<Monitor>> monitors() override { return answer("monitors", listed); }
  std::optional<Point> cursor_position() override { return answer("cursor", cursor); }
  void set_position(std::int32_t x, std::int32_t y) override {
    record(fmt::format("position {},{}", x, y));
  }
  void set_size(std::uint32_t w, std::uint32_t h) override {
    record(fmt::format("size {}x{}", w, h));
  }
  void minimise() override { record("minimise"); }

  // Changes the answers while other threads may be asking.
  void update(const std::function<void(FakeSystem&)>& change) {
    std::lock_guard lock(mutex_);
    change(*this);
  }

  // The recorded operations, queries left out unless asked for.
  std::vector<std::string> operations(bool with_queries = false) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [text, query] : log_)
      if (with_queries || !query) out.push_back(text);
    return out;
  }
  int count(const std::string& text) {
    int n = 0;
    for (const auto& op : operations(true)) n += op == text;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }

 private:
  template <typename T>
  T answer(const char* name, const T& value) {
    std::lock_guard lock(mutex_);
    log_.emplace_back(name, true);
    return value;
  }
  void record(std::string text) {
    std::lock_guard lock(mutex_);
    log_.emplace_back(std::move(text), false);
  }
  std::mutex mutex_;
  std::vector<std::pair<std::string, bool>> log_;
};

class FakeTaskbar : public platform::TaskbarSettings {
 public:
  std::optional<platform::TaskbarAlignment> value;
  std::optional<platform::TaskbarAlignment> alignment() override { return value; }
};

// Returns at once. Before each wait it runs `before_wait` with the wait's number (from 0); it
// asks the caller to stop after `rounds` waits.
class ScriptedPause : public Pause {
 public:
  int rounds = 0;
  std::function<void(int)> before_wait;
  std::vector<std::chrono::milliseconds> waits;
  bool wait(std::chrono::milliseconds d) override {
    const int n = static_cast<int>(waits.size());
    waits.push_back(d);
    if (before_wait) before_wait(n);
    return n < rounds;
  }
};

// A behaviour over the doubles; detached threads run inline unless a test says otherwise.
struct Rig {
  FakeSystem system;
  FakeTaskbar taskbar;
  WindowFlags flags;
  ScriptedPause pause;
  Behaviour behaviour{.window = system,
                      .monitors = system,
                      .taskbar = taskbar,
                      .flags = flags,
                      .pause = pause,
                      .start_detached = [](std::function<void()> job) { job(); }};
};

}  // namespace oxle::window::test
