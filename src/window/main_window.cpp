/*
 * Works out where the window belongs on a monitor and moves it there. Focus and scale events come
 * in through on_main_window_event, layout changes through the polling loop of
 * monitor_layout_watcher, and both end in placement_on, which calculates in physical pixels.
 * Losing focus starts a detached check that may minimise the window. The paths share one Behaviour
 * across threads, so a flag may change between two reads.
 */
#include "window/main_window.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <tuple>

namespace oxle::window {
namespace {

class RealPause final : public Pause {
 public:
  bool wait(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
    return true;
  }
};

// The distance from the monitor's left edge; any alignment but Left centres the window. At 1920
// pixels and scale 1 a 640 wide window gets (1920 - 640) / 2 = 640.
double horizontal_offset(platform::TaskbarSettings& taskbar, const Monitor& m, double width,
                         double scale) {
  if (taskbar.alignment() == platform::TaskbarAlignment::Left) return kMargin * scale;
  return (static_cast<double>(m.width) - width) / 2;
}

}  // namespace

Pause& real_pause() {
  static RealPause pause;
  return pause;
}

// The std::thread constructor throws std::system_error when no thread can be started;
// on_main_window_event relies on that.
void start_detached_thread(std::function<void()> job) { std::thread(std::move(job)).detach(); }

std::int32_t to_coordinate(double value) {
  // Clamping lets not-a-number through, and converting it to an integer is undefined, so it is
  // sorted out first.
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

// `width` and `height` are already scaled, the margins are not. On a 2560 x 1440 monitor at 0,0
// and scale 1.5, centred, 960 x 1080 gives x = 800 and y = 1440 - 1080 - 72 - 18 = 270.
Point placement_on(platform::TaskbarSettings& taskbar, const Monitor& m, double width,
                   double height, double scale) {
  const double x = m.x + horizontal_offset(taskbar, m, width, scale);
  const double y =
      m.y + static_cast<double>(m.height) - height - kTaskbarAllowance * scale - kMargin * scale;
  return {to_coordinate(x), to_coordinate(y)};
}

void place_main_window(Behaviour& b, const Monitor& monitor) {
  const double s = monitor.scale;
  // Only the position needs the scaled size; set_size takes logical pixels.
  const Point p = placement_on(b.taskbar, monitor, kWindowWidth * s, kWindowHeight * s, s);
  b.window.set_position(p.x, p.y);
  b.window.set_size(kWindowWidth, kWindowHeight);
}

void reposition_main_window(Behaviour& b, const Monitor& monitor, std::uint32_t width,
                            std::uint32_t height, double scale) {
  const Point p = placement_on(b.taskbar, monitor, width, height, scale);
  b.window.set_position(p.x, p.y);
}

void place_on_cursor_monitor(Behaviour& b) {
  std::optional<Monitor> chosen;
  if (b.flags.restore_to_cursor_monitor.load()) {
    if (auto cursor = b.monitors.cursor_position()) {
      if (auto all = b.monitors.monitors()) {
        const double cx = cursor->x, cy = cursor->y;
        for (const Monitor& m : *all) {
          // The right and bottom edges are exclusive, so x = 1920 belongs to the second of two
          // 1920 wide monitors side by side. Adding in double keeps a negative origin from turning
          // into a huge unsigned number.
          if (m.x <= cx && cx < static_cast<double>(m.x) + m.width && m.y <= cy &&
              cy < static_cast<double>(m.y) + m.height) {
            chosen = m;
            break;
          }
        }
      }
    }
  }
  // Also reached when the option is on but the cursor or the list is unavailable, or the cursor is
  // on no listed monitor.
  if (!chosen) chosen = b.window.current_monitor();
  if (!chosen) return;
  place_main_window(b, *chosen);
  // A real size change in between makes the web view lay itself out anew for the new monitor;
  // a request for the size the window already has would be dropped.
  b.window.set_size(kWindowWidth + 1, kWindowHeight + 1);
  b.window.set_size(kWindowWidth, kWindowHeight);
}

std::optional<std::string> monitor_layout_signature(MonitorSource& source) {
  auto listed = source.monitors();
  if (!listed) return std::nullopt;
  std::vector<Monitor> monitors = std::move(*listed);
  // std::string compares its bytes as unsigned values, a prefix first.
  std::stable_sort(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
    // Stands in for a missing name, so unnamed monitors sort first and the tuples can hold
    // references instead of copies.
    static const std::string none;
    return std::forward_as_tuple(a.name ? *a.name : none, a.x, a.y, a.width, a.height) <
           std::forward_as_tuple(b.name ? *b.name : none, b.x, b.y, b.width, b.height);
  });
  std::string out;
  for (const Monitor& m : monitors) {
    if (!out.empty()) out += '|';  // a description is never empty
    out += fmt::format("{}:{}:{}:{}:{}:{:.3f}", m.name.value_or(""), m.x, m.y, m.width, m.height,
                       m.scale);
  }
  return out;
}

void monitor_layout_watcher(Behaviour& b) {
  // The layout at the start is only the baseline; it places nothing.
  std::optional<std::string> last = monitor_layout_signature(b.monitors);
  while (b.pause.wait(kMonitorPollInterval)) {
    std::optional<std::string> now = monitor_layout_signature(b.monitors);
    // A listing that begins or ceases to fail differs from the last one too, and so counts as a
    // change.
    if (now == last) continue;
    last = std::move(now);
    // A change seen while minimised is not acted on later: gaining focus places the window.
    if (b.window.is_minimised().value_or(false)) continue;
    place_on_cursor_monitor(b);
  }
}

void on_main_window_event(Behaviour& b, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEventKind::Focused:
      place_on_cursor_monitor(b);
      break;
    case WindowEventKind::Unfocused:
      if (!b.flags.auto_dismiss.load()) break;
      try {
        b.start_detached([&b] { auto_dismiss_check(b); });
      } catch (const std::system_error&) {
        // No thread, no auto-dismiss this time; the window simply stays.
      }
      break;
    case WindowEventKind::ScaleChanged:
      if (auto monitor = b.window.current_monitor()) {
        // A negative size becomes 0 before the cast; -1 would otherwise turn into 4294967295.
        reposition_main_window(b, *monitor, static_cast<std::uint32_t>(std::max(0, event.width)),
                               static_cast<std::uint32_t>(std::max(0, event.height)), event.scale);
      }
      break;
    default:
      // Moves, resizes and close requests are not ours: the page takes the close request.
      break;
  }
}

void auto_dismiss_check(Behaviour& b) {
  b.pause.wait(kFocusLossDelay);
  // An unknown focus counts as focused: when in doubt the window stays.
  const bool focused = b.window.is_focused().value_or(true);
  const bool minimised = b.window.is_minimised().value_or(false);
  if (focused || minimised) return;
  // Read again after the delay, because a dialog may have suspended auto-dismiss in the meantime.
  if (b.flags.auto_dismiss.load()) b.window.minimise();
}

}  // namespace oxle::window
