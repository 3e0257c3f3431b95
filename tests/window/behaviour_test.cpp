/*
 * Tests how the window reacts to monitor changes and focus, using the doubles of a Rig. One
 * FakeSystem serves as both window and monitor source, so a single log shows the order of
 * operations, and an empty optional from it stands for a failed query. A focus loss hands a check
 * to start_detached; the check waits, then looks at the focus, the minimised state and the
 * auto_dismiss flag, which AutoDismissSuspension turns off for a scope. The scripted pause lets
 * tests change the state at a chosen wait, and one test uses the real clock and threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "window/auto_dismiss.h"
#include "window/fakes.h"

namespace oxle::window {
namespace {

using test::monitor;
using test::Rig;
using namespace std::chrono_literals;

// --- Monitor layout signature

TEST(MonitorLayoutSignature, DescribesEachMonitorAndTellsAnEmptyListFromAFailure) {
  Rig rig;
  // The unnamed monitor is listed second but comes out first, because a missing name is written
  // and sorted as an empty one. The scale is written with three decimals.
  rig.system.listed = std::vector<Monitor>{monitor("DP-1", 1920, 0, 2560, 1440, 1.25),
                                           monitor(std::nullopt, 0, 0, 1920, 1080, 1.1)};
  EXPECT_EQ(monitor_layout_signature(rig.system),
            ":0:0:1920:1080:1.100|DP-1:1920:0:2560:1440:1.250");
  rig.system.listed = std::vector<Monitor>{};
  // An empty list has a signature, the empty string, while a failed query has none. Code that
  // compares signatures must keep the two apart.
  EXPECT_EQ(monitor_layout_signature(rig.system), std::optional<std::string>(""));
  rig.system.listed.reset();
  EXPECT_EQ(monitor_layout_signature(rig.system), std::nullopt);
}

TEST(MonitorLayoutSignature, SortsByNameBytesThenPositionThenSizeAndKeepsTies) {
  struct Case {
    const char* label;
    std::vector<Monitor> listed;
    std::string expected;
  };
  // The keys are name, x, y, width and height, in that order. Signedness decides two rows. The
  // byte C3 is 195 unsigned and sorts after "z" (122), but as a signed char it would be -61 and
  // sort before it. Likewise 4000000000 and 3000000000 read as signed 32-bit numbers would be
  // negative and move ahead of 100, 0 and 1.
  const Case cases[] = {
      {"a prefix comes first",
       {monitor("DP-1", 0, 0, 1, 1), monitor("DP", 0, 0, 1, 1)},
       "DP:0:0:1:1:1.000|DP-1:0:0:1:1:1.000"},
      {"bytes compare unsigned",
       {monitor("\xC3\xA9", 0, 0, 1, 1), monitor("z", 0, 0, 1, 1)},
       "z:0:0:1:1:1.000|\xC3\xA9:0:0:1:1:1.000"},
      {"a missing name sorts before a non-empty one",
       {monitor("A", 0, 0, 1, 1), monitor(std::nullopt, 5, 0, 1, 1)},
       ":5:0:1:1:1.000|A:0:0:1:1:1.000"},
      {"x and y compare signed",
       {monitor("", 0, 0, 1, 1), monitor("", -1920, 0, 1, 1), monitor("", 0, -5, 1, 1)},
       ":-1920:0:1:1:1.000|:0:-5:1:1:1.000|:0:0:1:1:1.000"},
      {"width and height compare unsigned",
       {monitor("", 0, 0, 4000000000u, 1), monitor("", 0, 0, 100, 1),
        monitor("", 0, 0, 100, 3000000000u), monitor("", 0, 0, 100, 0)},
       ":0:0:100:0:1.000|:0:0:100:1:1.000|:0:0:100:3000000000:1.000|:0:0:4000000000:1:1.000"},
      // The scale is not a key: equal monitors keep the order of the list.
      {"ties keep the list order (missing name ties with the empty one)",
       {monitor("", 0, 0, 1, 1, 2.0), monitor(std::nullopt, 0, 0, 1, 1, 1.0),
        monitor("", 0, 0, 1, 1, 1.5)},
       ":0:0:1:1:2.000|:0:0:1:1:1.000|:0:0:1:1:1.500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.system.listed = c.listed;
    EXPECT_EQ(monitor_layout_signature(rig.system), c.expected);
  }
}

TEST(MonitorLayoutSignature, ManyEqualMonitorsKeepTheirOrderAmongOthers) {
  // Enough of them that an unstable sort would move equal ones.
  std::vector<Monitor> listed;
  std::string expected_b, expected_a;
  // Gives 14 monitors named B and 26 named A, interleaved. The scales run from 1.000 to 1.390 and
  // mark the place in the list; since the scale is no sort key, a swap of equal monitors shows up
  // in the text.
  for (int i = 0; i < 40; ++i) {
    const bool b = i % 3 == 0;
    listed.push_back(monitor(b ? "B" : "A", 0, 0, 1, 1, 1 + i / 100.0));
    (b ? expected_b : expected_a) +=
        fmt::format("|{}:0:0:1:1:{:.3f}", b ? "B" : "A", 1 + i / 100.0);
  }
  Rig rig;
  rig.system.listed = listed;
  // The A group leads although the first monitor listed is a B. Each piece begins with a
  // separator, so substr(1) drops the one at the front.
  EXPECT_EQ(monitor_layout_signature(rig.system), (expected_a + expected_b).substr(1));
}

// --- Monitor layout watcher

TEST(MonitorLayoutWatcher, PlacesAgainOnlyOnAChangeSeenWhileNotMinimised) {
  Rig rig;
  const Monitor a = monitor("A", 0, 0, 1920, 1080);
  const Monitor b = monitor("B", 1920, 0, 1920, 1080);
  rig.system.listed = std::vector<Monitor>{a};
  std::vector<int> placements;  // placements made by the end of each round
  // Counts the enlarged size, which a full placement sends once; 640x720 is sent twice and would
  // count double.
  auto placed = [&] { return rig.system.count("size 641x721"); };
  // Each step sets what the system reports during one round (a wait, then a look).
  const std::vector<std::function<void(test::FakeSystem&)>> steps = {
      [&](auto&) {},  // unchanged
      [&](auto& s) {
        s.listed = std::vector<Monitor>{a, b};
      },  // connected: placed
      [&](auto& s) {
        s.listed = std::vector<Monitor>{b, a};
      },  // same layout, other order
      [&](auto& s) {
        s.minimised = true;
        s.listed = std::vector<Monitor>{a};
      },                                      // minimised
      [&](auto& s) { s.minimised = false; },  // not acted on later
      [&](auto& s) { s.listed.reset(); },     // cannot list: a change
      [&](auto&) {},                          // still cannot: none equals none
      [&](auto& s) {
        s.minimised.reset();
        s.listed = std::vector<Monitor>{b};
      },  // query fails
  };
  // Waits 0 to 7 return true and wait 8 returns false, which ends the watcher. The hook still runs
  // before wait 8 and records the result of the last step, hence eight counts and nine waits.
  rig.pause.rounds = static_cast<int>(steps.size());
  rig.pause.before_wait = [&](int n) {
    if (n > 0) placements.push_back(placed());
    if (n < static_cast<int>(steps.size())) steps[n](rig.system);
  };
  monitor_layout_watcher(rig.behaviour);
  // The arrival of B places once, and the reordered list changes nothing because the signature is
  // sorted. B disappears while the window is minimised: that layout is remembered without a
  // placement, so the next round, no longer minimised, sees no change. The failed list then counts
  // as a change, but a second failure does not. In the last round the minimised query fails, which
  // does not hold the placement back.
  EXPECT_EQ(placements, (std::vector<int>{0, 1, 1, 1, 1, 2, 2, 3}));
  EXPECT_EQ(rig.pause.waits, std::vector<std::chrono::milliseconds>(steps.size() + 1, 750ms));
}

// --- Window events

TEST(OnMainWindowEvent, FocusGainPlacesOnTheCursorMonitor) {
  Rig rig;
  rig.flags.restore_to_cursor_monitor = true;
  // The cursor lies in B, which begins at 1920, so x = 1920 + (1920 - 640) / 2 = 2560, and y =
  // 1080 - 720 - 60 = 300.
  rig.system.cursor = Point{2000, 10};
  rig.system.listed =
      std::vector<Monitor>{monitor("A", 0, 0, 1920, 1080), monitor("B", 1920, 0, 1920, 1080)};
  on_main_window_event(rig.behaviour, WindowEvent{WindowEventKind::Focused});
  EXPECT_EQ(rig.system.operations(), (std::vector<std::string>{"position 2560,300", "size 640x720",
                                                               "size 641x721", "size 640x720"}));
}

TEST(OnMainWindowEvent, ScaleChangeRepositionsOnTheCurrentMonitorWithoutResizing) {
  Rig rig;
  rig.system.current = monitor("A", 0, 0, 1920, 1080, 1.0);
  WindowEvent event{WindowEventKind::ScaleChanged};
  // The scale and size come from the event, not from the monitor, which still says 1.0. So x =
  // (1920 - 960) / 2 = 480 and y = 1080 - 1080 - 60 * 1.5 = -90; the monitor's scale would give
  // -60.
  event.scale = 1.5;
  event.width = 960;
  event.height = 1080;
  on_main_window_event(rig.behaviour, event);
  EXPECT_EQ(rig.system.operations(), (std::vector<std::string>{"position 480,-90"}));

  rig.system.clear();
  // Without a current monitor there is nothing to place on, so the event is dropped.
  rig.system.current.reset();
  on_main_window_event(rig.behaviour, event);
  EXPECT_TRUE(rig.system.operations().empty());
}

TEST(OnMainWindowEvent, OtherEventsDoNothingAndFocusLossStartsACheckOnlyWhenEnabled) {
  Rig rig;
  int started = 0;
  // Counts the job and drops it, so the check itself does not run in this test.
  rig.behaviour.start_detached = [&](std::function<void()>) { ++started; };
  for (auto kind :
       {WindowEventKind::Moved, WindowEventKind::Resized, WindowEventKind::CloseRequested}) {
    on_main_window_event(rig.behaviour, WindowEvent{kind});
  }
  // Queries are included here: these events must not even ask the window anything.
  EXPECT_TRUE(rig.system.operations(true).empty());
  EXPECT_EQ(started, 0);

  on_main_window_event(rig.behaviour, WindowEvent{WindowEventKind::Unfocused});
  EXPECT_EQ(started, 1);
  // The flag is also read when the event arrives, so with it off no thread is started.
  rig.flags.auto_dismiss = false;
  on_main_window_event(rig.behaviour, WindowEvent{WindowEventKind::Unfocused});
  EXPECT_EQ(started, 1);
}

TEST(OnMainWindowEvent, AThreadThatCannotStartLeavesTheWindowAlone) {
  Rig rig;
  rig.behaviour.start_detached = [](std::function<void()>) {
    // std::thread throws this type when the system cannot start a thread. The handler has to
    // absorb it, since a missed check matters less than an exception in event handling.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_NO_THROW(on_main_window_event(rig.behaviour, WindowEvent{WindowEventKind::Unfocused}));
  EXPECT_TRUE(rig.system.operations().empty());
}

// --- Auto-dismiss

TEST(AutoDismissCheck, MinimisesOnlyWhenStillUnfocusedNotMinimisedAndEnabled) {
  struct Case {
    const char* label;
    std::optional<bool> focused, minimised;
    bool enabled_after_wait;
    int minimises;
  };
  // The two failed queries lean in opposite directions: unknown focus leaves the window alone,
  // while an unknown minimised state does not stop the minimise.
  const Case cases[] = {
      {"focus not regained", false, false, true, 1},
      {"focus regained", true, false, true, 0},
      {"focus query fails: counts as focused", std::nullopt, false, true, 0},
      {"already minimised", false, true, true, 0},
      {"minimised query fails: counts as not minimised", false, std::nullopt, true, 1},
      {"switched off during the wait", false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.system.focused = c.focused;
    rig.system.minimised = c.minimised;
    // The flag is on when the check starts and takes the row's value at the wait, so the last row
    // passes only if the flag is read afterwards.
    rig.pause.before_wait = [&](int) { rig.flags.auto_dismiss = c.enabled_after_wait; };
    auto_dismiss_check(rig.behaviour);
    EXPECT_EQ(rig.pause.waits, std::vector<std::chrono::milliseconds>{250ms});
    EXPECT_EQ(rig.system.count("minimise"), c.minimises);
  }
}

// The real clock and real threads: the focus-loss handler's check minimises once after the
// delay, and not at all when focus comes back within it.
TEST(AutoDismissCheck, RunsOnItsOwnThreadAfterTheFocusLossDelay) {
  for (bool regain : {false, true}) {
    SCOPED_TRACE(regain ? "focus regained" : "focus not regained");
    Rig rig;
    std::vector<std::thread> threads;
    // Built by hand because the Rig's own pause returns at once. The threads are kept in a vector
    // and joined, since the jobs use the Rig by reference and must end before it is destroyed.
    Behaviour timed{
        .window = rig.system,
        .monitors = rig.system,
        .taskbar = rig.taskbar,
        .flags = rig.flags,
        .pause = real_pause(),
        .start_detached = [&](std::function<void()> job) { threads.emplace_back(std::move(job)); }};
    rig.system.focused = false;
    const auto start = std::chrono::steady_clock::now();
    on_main_window_event(timed, WindowEvent{WindowEventKind::Unfocused});
    if (regain) {
      std::this_thread::sleep_for(50ms);
      // The check's thread may be asking at this moment, so the change goes through update(),
      // which takes the same mutex as the answers. The 50 ms sleep leaves the focus change well
      // within the 250 ms delay.
      rig.system.update([](auto& s) { s.focused = true; });
    }
    EXPECT_EQ(rig.system.count("minimise"), 0);  // not before the delay
    for (auto& t : threads) t.join();
    // The joins wait for the check to finish, so the elapsed time covers its delay. No upper bound
    // is tested, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_EQ(rig.system.count("minimise"), regain ? 0 : 1);
  }
}

// --- Suspension for system dialogs

TEST(AutoDismissSuspension, RestoresTheEarlierValueOnEveryRoad) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "was on" : "was off");
    WindowFlags flags;
    flags.auto_dismiss = earlier;
    {  // chosen or cancelled: the scope ends normally
      AutoDismissSuspension s(&flags);
      EXPECT_FALSE(flags.auto_dismiss);
      flags.auto_dismiss = !earlier;  // the page changed it meanwhile: overwritten
    }
    EXPECT_EQ(flags.auto_dismiss, earlier);
    try {  // the dialog failed
      AutoDismissSuspension s(&flags);
      throw std::runtime_error("dialog failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(flags.auto_dismiss, earlier);
    {  // the waiting task was dropped before it ran on
      // std::function needs a callable that can be copied, and a shared_ptr capture meets that.
      // Destroying the function without calling it drops the last reference, and so the suspension
      // ends.
      auto task = std::make_unique<std::function<void()>>(
          [s = std::make_shared<AutoDismissSuspension>(&flags)] {});
      EXPECT_FALSE(flags.auto_dismiss);
      task.reset();
    }
    EXPECT_EQ(flags.auto_dismiss, earlier);
  }
  AutoDismissSuspension without_flags(nullptr);  // no flags to touch: nothing happens
}

TEST(AutoDismissSuspension, OverlappingDialogsPutBackTheValueFromBeforeTheFirst) {
  WindowFlags flags;
  flags.auto_dismiss = true;
  // Shows why a suspension cannot simply restore what it saw itself. The first would have seen
  // true and the second false, so ending the first would switch the flag on under the open second
  // dialog, and ending the second would leave it off for good.
  auto notes_picker = std::make_unique<AutoDismissSuspension>(&flags);
  auto media_picker = std::make_unique<AutoDismissSuspension>(&flags);
  notes_picker.reset();  // the first one ends while the second is still open
  EXPECT_FALSE(flags.auto_dismiss);
  media_picker.reset();
  EXPECT_TRUE(flags.auto_dismiss);
}

TEST(AutoDismissSuspension, AFocusLossToTheDialogNeverMinimises) {
  Rig rig;
  rig.system.focused = false;
  // Focus moves to the dialog as it opens, before the suspension is in place: the check
  // already started finds the flag off after its wait.
  std::function<void()> pending;
  // Holds the job back instead of running it inline, so that the test decides when the check runs.
  rig.behaviour.start_detached = [&](std::function<void()> job) { pending = std::move(job); };
  on_main_window_event(rig.behaviour, WindowEvent{WindowEventKind::Unfocused});
  {
    AutoDismissSuspension picker(&rig.flags);
    ASSERT_TRUE(pending);
    // The window is unfocused and not minimised, so the flag alone keeps this check from
    // minimising it.
    pending();
    // Emptied so that a job found afterwards could only come from the second focus loss.
    pending = nullptr;
    // A focus loss while the dialog is open starts no check at all.
    on_main_window_event(rig.behaviour, WindowEvent{WindowEventKind::Unfocused});
    EXPECT_FALSE(pending);
  }
  EXPECT_EQ(rig.system.count("minimise"), 0);
  EXPECT_TRUE(rig.flags.auto_dismiss);
}

}  // namespace
}  // namespace oxle::window
