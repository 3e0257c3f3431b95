// Placement and behaviour of the main window: it sits just above the taskbar, centred or at the
// left edge as the taskbar is aligned; it is placed again when it gains focus, when its scale
// changes and when the monitor layout changes; optionally it follows the monitor under the
// cursor; and it minimises itself shortly after it loses focus (auto-dismiss).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/services.h"
#include "commands/window_events.h"
#include "platform/taskbar_alignment.h"
#include "window/window_system.h"

namespace oxle::window {

inline constexpr std::uint32_t kWindowWidth = 640;  // logical pixels
inline constexpr std::uint32_t kWindowHeight = 720;
inline constexpr double kMargin = 12;
inline constexpr double kTaskbarAllowance = 48;
inline constexpr std::chrono::milliseconds kFocusLossDelay{250};
inline constexpr std::chrono::milliseconds kMonitorPollInterval{750};

// Starts `job` on a thread of its own that nobody joins.
using DetachedStarter = std::function<void(std::function<void()> job)>;
void start_detached_thread(std::function<void()> job);

// Everything the behaviour works with. Borrowed: all of it must outlive the watcher thread and
// every auto-dismiss check, which in the program means the whole process.
struct Behaviour {
  MainWindow& window;
  MonitorSource& monitors;
  platform::TaskbarSettings& taskbar;
  WindowFlags& flags;
  Pause& pause = real_pause();
  DetachedStarter start_detached = start_detached_thread;
};

// A coordinate as a signed 32-bit integer: clamped, then cut toward zero; not-a-number gives 0.
std::int32_t to_coordinate(double value);

// The window's position on `monitor` for a window `width` physical pixels wide and `height`
// high at `scale`.
Point placement_on(platform::TaskbarSettings& taskbar, const Monitor& monitor, double width,
                   double height, double scale);

// Puts the window at its place on `monitor` and sizes it to 640 x 720 logical pixels.
void place_main_window(Behaviour& b, const Monitor& monitor);

// Moves the window, `width` x `height` physical pixels at `scale`, to its place on `monitor`,
// without resizing it.
void reposition_main_window(Behaviour& b, const Monitor& monitor, std::uint32_t width,
                            std::uint32_t height, double scale);

// Places the window on the monitor under the cursor when that option is on, else on its
// current monitor.
void place_on_cursor_monitor(Behaviour& b);

// A text describing the connected monitors, independent of the order the system lists them
// in; nothing when they cannot be listed.
std::optional<std::string> monitor_layout_signature(MonitorSource& monitors);

// Polls the monitor layout and places the window again when it changes. Runs until the pause
// asks it to end, which the real pause never does.
void monitor_layout_watcher(Behaviour& b);

// The main window's event handler; runs on the event-loop thread.
void on_main_window_event(Behaviour& b, const WindowEvent& event);

// Minimises the window unless it regained focus (or was minimised) within the focus-loss delay.
void auto_dismiss_check(Behaviour& b);

}  // namespace oxle::window
