/*
 * Checks where the main window is put and in what order the calls reach it. The position is in
 * physical pixels: x centres the scaled window or, with a left-aligned taskbar, leaves 12 scaled
 * units at the left, and y leaves 60 scaled units below the window. place_on_cursor_monitor first
 * chooses a monitor, by the cursor if the flag is on and otherwise the current one, then places
 * the window there and nudges its size. The expected values are the text entries of the FakeSystem
 * log, so order and extra calls are checked too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "window/fakes.h"

namespace oxle::window {
namespace {

using platform::TaskbarAlignment;
using test::monitor;
using test::Rig;

struct PlacementCase {
  const char* label;
  Monitor on;
  std::optional<TaskbarAlignment> alignment;
  Point expected;
};

TEST(PlaceMainWindow, LandsAboveTheTaskbarAllowanceAndSizesTheWindow) {
  const Monitor main = monitor("A", 0, 0, 1920, 1080);
  const Monitor side = monitor("B", 1920, -200, 2560, 1440);
  // Takes the monitor by value, so main and side keep scale 1 for the other rows.
  auto scaled = [](Monitor m, double s) {
    m.scale = s;
    return m;
  };
  // Stands for an alignment that could not be read, which is treated as centred.
  const std::optional<TaskbarAlignment> missing;
  // At scale 1.25 the window covers 800 by 900 pixels, so x = (1920 - 800) / 2 = 560 and y = 1080
  // - 900 - 75 = 105. The monitor's origin is added last: for the side monitor at scale 1, y =
  // -200 + 1440 - 720 - 60 = 460. The size sent stays 640x720 at any of these scales, so it is not
  // multiplied.
  const PlacementCase cases[] = {
      {"scale 1, centred", main, missing, {640, 300}},
      {"scale 1, alignment says centre", main, TaskbarAlignment::Centre, {640, 300}},
      {"scale 1, left", main, TaskbarAlignment::Left, {12, 300}},
      {"scale 1.25, centred", scaled(main, 1.25), missing, {560, 105}},
      {"scale 1.25, left", scaled(main, 1.25), TaskbarAlignment::Left, {15, 105}},
      // The whole monitor height is used, with no clamping to the monitor.
      {"scale 1.5, centred", scaled(main, 1.5), missing, {480, -90}},
      // 13.2 and 221.99999999999991 are cut toward zero, not rounded.
      {"scale 1.1, centred", scaled(main, 1.1), missing, {608, 221}},
      {"scale 1.1, left", scaled(main, 1.1), TaskbarAlignment::Left, {13, 221}},
      {"second monitor, centred", side, missing, {2880, 460}},
      {"second monitor, left", side, TaskbarAlignment::Left, {1932, 460}},
      {"second monitor at 1.5, left", scaled(side, 1.5), TaskbarAlignment::Left, {1938, 70}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.taskbar.value = c.alignment;
    place_main_window(rig.behaviour, c.on);
    EXPECT_EQ(rig.system.operations(),
              (std::vector<std::string>{fmt::format("position {},{}", c.expected.x, c.expected.y),
                                        "size 640x720"}));
  }
}

TEST(RepositionMainWindow, UsesTheGivenPhysicalSizeAndScaleAndNeverResizes) {
  // The monitor's own scale differs from the 1.25 passed in, to show which one counts: with 1.0
  // the y would be 370, not 355.
  const Monitor m = monitor("A", 100, 50, 1920, 1080, 1.0);
  Rig rig;
  reposition_main_window(rig.behaviour, m, 1000, 700, 1.25);
  rig.taskbar.value = TaskbarAlignment::Left;
  reposition_main_window(rig.behaviour, m, 1000, 700, 1.25);
  // x = 100 + (1920 - 1000) / 2, or 100 + 12 * 1.25; y = 50 + 1080 - 700 - 60 - 15.
  EXPECT_EQ(rig.system.operations(),
            (std::vector<std::string>{"position 560,355", "position 115,355"}));
}

TEST(ToCoordinate, ClampsThenCutsTowardZero) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  // The clamp has to come before the conversion, because casting a double that does not fit the
  // integer type is undefined in C++. NaN fails both comparisons of a clamp, so it needs its own
  // answer, 0. Cutting toward zero makes -90.7 into -90, where rounding down would give -91.
  const std::pair<double, std::int32_t> cases[] = {
      {2.9, 2},          {-90.7, -90},   {-0.5, 0},       {1e12, hi},         {-1e12, lo},
      {std::nan(""), 0}, {INFINITY, hi}, {-INFINITY, lo}, {2147483647.9, hi},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_coordinate(in), out) << in;
}

TEST(PlaceOnCursorMonitor, SendsPositionThenSizeThenTheNudgePair) {
  Rig rig;
  rig.system.current = monitor("A", 0, 0, 1920, 1080);
  place_on_cursor_monitor(rig.behaviour);
  EXPECT_EQ(rig.system.operations(), (std::vector<std::string>{"position 640,300", "size 640x720",
                                                               "size 641x721", "size 640x720"}));
  // With the option off neither the cursor nor the monitor list is asked for.
  EXPECT_EQ(rig.system.count("cursor"), 0);
  EXPECT_EQ(rig.system.count("monitors"), 0);
}

TEST(PlaceOnCursorMonitor, TakesTheFirstListedMonitorHoldingTheCursor) {
  const Monitor left = monitor("L", 0, 0, 1920, 1080);
  const Monitor right = monitor("R", 1920, 0, 1920, 1080);
  const Monitor below = monitor("D", 0, 1080, 1920, 1080);
  const Monitor overlapping = monitor("O", 0, 0, 1920, 1080, 2.0);
  struct Case {
    const char* label;
    Point cursor;
    std::vector<Monitor> listed;
    std::string expected;  // first operation
  };
  // A monitor holds its left and top edges but not its right and bottom ones: L covers x from 0 to
  // 1919, so 1920 belongs to R. Neighbours therefore never both claim a pixel, and the list order
  // matters for overlaps alone. The overlapping monitor has scale 2, so its x = (1920 - 1280) / 2
  // = 320 and y = 1080 - 1440 - 120 = -480.
  const Case cases[] = {
      {"inside the first", {5, 5}, {left, right}, "position 640,300"},
      {"on the right edge coordinate: the next one holds it",
       {1920, 10},
       {left, right},
       "position 2560,300"},
      {"on the bottom edge coordinate: the one below holds it",
       {10, 1080},
       {left, below},
       "position 640,1380"},
      {"one pixel inside the right edge", {1919, 1079}, {left, right}, "position 640,300"},
      {"two hold it: the first listed wins", {5, 5}, {overlapping, left}, "position 320,-480"},
      {"none holds it: the current monitor", {-5, 5}, {left, right}, "position 100,100"},
      {"empty list: the current monitor", {5, 5}, {}, "position 100,100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.flags.restore_to_cursor_monitor = true;
    rig.system.cursor = c.cursor;
    rig.system.listed = c.listed;
    // A current monitor whose placement is recognisable: x 100, y 100.
    rig.system.current = monitor("C", -540, -1000, 1920, 1880);
    place_on_cursor_monitor(rig.behaviour);
    // Stops the test here if nothing was recorded, since front() on an empty vector is undefined.
    ASSERT_FALSE(rig.system.operations().empty());
    EXPECT_EQ(rig.system.operations().front(), c.expected);
  }
}

TEST(PlaceOnCursorMonitor, FallsBackToTheCurrentMonitorAndOtherwiseDoesNothing) {
  {
    SCOPED_TRACE("cursor unreadable");
    Rig rig;
    rig.flags.restore_to_cursor_monitor = true;
    rig.system.cursor.reset();
    // This monitor would give x 2560, so the 640 below shows that the Rig's default current
    // monitor was used.
    rig.system.listed = std::vector<Monitor>{monitor("R", 1920, 0, 1920, 1080)};
    place_on_cursor_monitor(rig.behaviour);
    EXPECT_EQ(rig.system.operations().front(), "position 640,300");
  }
  {
    SCOPED_TRACE("list fails");
    Rig rig;
    rig.flags.restore_to_cursor_monitor = true;
    rig.system.cursor = Point{2000, 10};
    rig.system.listed.reset();
    place_on_cursor_monitor(rig.behaviour);
    EXPECT_EQ(rig.system.operations().front(), "position 640,300");
  }
  {
    SCOPED_TRACE("no current monitor");
    Rig rig;
    // With no monitor to place on, the size calls are left out as well as the position.
    rig.system.current.reset();
    place_on_cursor_monitor(rig.behaviour);
    EXPECT_TRUE(rig.system.operations().empty());
  }
}

}  // namespace
}  // namespace oxle::window
