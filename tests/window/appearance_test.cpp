// The window material and theme command, and the accent colour with its text-colour rule.
#include "window/appearance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_services.h"

namespace oxle::window {
namespace {

using platform::SettingFailure;

// Checks how an accent colour becomes a pair of hex strings, and how the material command changes
// the window. Colour components from 0 to 1 are rounded to bytes, and the text is white if its
// contrast with the accent is high enough, otherwise black; the cut lies between #777777 at about
// 4.48 and #0078d4 at about 4.53. The material command checks the material name, then the theme
// name, then sets the theme, clears the old effects and applies the new one, ending at a failure.
// FakeHost runs commands by name, and its appearance double logs the window steps in order.
TEST(AccentColour, TextColourFollowsTheContrastRule) {
  struct Case {
    std::uint8_t r, g, b;
    const char* color;
    const char* foreground;
  };
  for (const Case& c : {
           Case{0x00, 0x78, 0xd4, "#0078d4", "#ffffff"},  // contrast ~4.53: just white
           Case{0x60, 0xcd, 0xff, "#60cdff", "#000000"}, Case{0, 0, 0, "#000000", "#ffffff"},
           Case{255, 255, 255, "#ffffff", "#000000"},
           Case{0x76, 0x76, 0x76, "#767676", "#ffffff"},  // ~4.54
           Case{0x77, 0x77, 0x77, "#777777", "#000000"},  // ~4.48
       }) {
    EXPECT_EQ(accent_colors(c.r, c.g, c.b), (AccentColors{c.color, c.foreground})) << c.color;
  }
}

TEST(AccentColour, ComponentsRoundToBytesAndOutOfRangeMeansUnset) {
  // The rounded bytes 26 and 128 are 1a and 80 in hex; cutting the fractions off would give 19 and
  // 7f.
  EXPECT_EQ(accent_from_components(0.1, 0.5, 1.0)->color, "#1a80ff");  // 25.5 and 127.5 round up
  EXPECT_EQ(accent_from_components(0.0, 120 / 255.0, 212 / 255.0)->color, "#0078d4");
  // One component outside 0 to 1 voids the whole colour, even by 0.01; it is not clamped. NaN
  // needs care when the range check changes: it is neither below 0 nor above 1, so a test that
  // rejects by those two comparisons would let it through.
  for (auto [r, g, b] : {std::tuple{-0.01, 0.5, 0.5}, std::tuple{0.5, 1.01, 0.5},
                         std::tuple{0.5, 0.5, std::nan("")}, std::tuple{-1.0, -1.0, -1.0}}) {
    EXPECT_FALSE(accent_from_components(r, g, b)) << r << " " << g << " " << b;
  }
}

TEST(AccentColour, CommandAnswersTheColoursOrTheDesktopsReason) {
  test::FakeHost host;
  host.desktop.accent = platform::Rgb{0, 120 / 255.0, 212 / 255.0};
  EXPECT_EQ(host.call("get_windows_accent").value(),
            (Json{{"color", "#0078d4"}, {"foreground", "#ffffff"}}));

  struct Case {
    std::expected<platform::Rgb, SettingFailure> accent;
    std::string_view error;
  };
  // The last row is a successful read whose components are out of range. It counts as having no
  // accent, so it gives the same error as Missing.
  for (const Case& c : {
           Case{std::unexpected(SettingFailure::Unavailable), kColorSettingsUnavailable},
           Case{std::unexpected(SettingFailure::Missing), kAccentUnavailable},
           Case{platform::Rgb{-1, -1, -1}, kAccentUnavailable},
       }) {
    host.desktop.accent = c.accent;
    EXPECT_EQ(host.call("get_windows_accent").error(), c.error);
  }
  // A host without a settings service gives the same error as a service that reports Unavailable.
  host.services.desktop_settings = nullptr;
  EXPECT_EQ(host.call("get_windows_accent").error(), kColorSettingsUnavailable);
}

TEST(AccentColour, WatcherSendsOnlySetColours) {
  test::FakeDesktopSettings desktop;
  std::vector<AccentColors> sent;
  watch_accent_changes(desktop, [&](const AccentColors& c) { sent.push_back(c); });
  ASSERT_EQ(desktop.accent_handlers.size(), 1u);
  // Calls the registered handler directly. Neither the absent value nor the red component of 2
  // reaches the callback, so `sent` ends with a single entry, white with black text.
  desktop.accent_handlers[0](std::nullopt);
  desktop.accent_handlers[0](platform::Rgb{2, 0, 0});
  desktop.accent_handlers[0](platform::Rgb{1, 1, 1});
  EXPECT_EQ(sent, (std::vector<AccentColors>{{"#ffffff", "#000000"}}));
}

TEST(WindowMaterial, NamesAreCheckedBeforeAnythingChanges) {
  struct Case {
    const char* material;
    const char* theme;
    std::string_view error;
  };
  // Names are matched with their case: "Mica" and "Dark" are refused, while "mica" and "dark" are
  // accepted in the tests below. An empty name is unknown too.
  for (const Case& c :
       {Case{"Mica", "dark", kUnknownMaterial}, Case{"", "dark", kUnknownMaterial},
        Case{"glass", "Dark", kUnknownMaterial},  // material first
        Case{"acrylic", "Dark", kUnknownTheme}, Case{"solid", "auto", kUnknownTheme}}) {
    test::FakeHost host;
    EXPECT_EQ(
        host.call("set_window_material", {{"material", c.material}, {"theme", c.theme}}).error(),
        c.error)
        << c.material << " " << c.theme;
    // A valid material with a bad theme must not leave a half-made change, so both names are
    // checked before the first step.
    EXPECT_TRUE(host.appearance.steps.empty());
  }
}

TEST(WindowMaterial, ThemeThenClearThenTheMaterialsEffect) {
  struct Case {
    const char* material;
    const char* theme;
    std::expected<std::uint32_t, SettingFailure> scheme;
    bool dark;
    std::vector<std::string> steps;
  };
  const auto none = std::unexpected(SettingFailure::Unavailable);
  // The desktop scheme counts for "system" alone: "light" stays light with scheme 1, but "system"
  // turns dark with it, and 0, 2 or a failed read give light. The acrylic colour follows the
  // resolved theme, and "solid" adds no step after the clear.
  for (const Case& c : {
           Case{"acrylic", "dark", none, true, {"theme dark", "clear", "acrylic 32,32,32,120"}},
           Case{"acrylic", "light", 1u, false, {"theme light", "clear", "acrylic 243,243,243,120"}},
           Case{"mica", "system", 1u, true, {"theme dark follow", "clear", "mica dark"}},
           Case{"solid", "system", 2u, false, {"theme light follow", "clear"}},
           Case{"solid", "system", 0u, false, {"theme light follow", "clear"}},
           // Unreadable desktop settings mean light, whatever the page's query says.
           Case{"solid", "system", none, false, {"theme light follow", "clear"}},
       }) {
    test::FakeHost host;
    host.desktop.scheme = c.scheme;
    auto answer = host.call("set_window_material", {{"material", c.material}, {"theme", c.theme}});
    ASSERT_TRUE(answer) << answer.error();
    // Answers whether the resolved theme is dark, which a caller that passed "system" cannot tell
    // from its own arguments.
    EXPECT_EQ(*answer, Json(c.dark)) << c.material << " " << c.theme;
    EXPECT_EQ(host.appearance.steps, c.steps) << c.material << " " << c.theme;
  }
}

TEST(WindowMaterial, FailuresOfTheWindowAreTheAnswer) {
  test::FakeHost host;
  // A failing effect is still logged, which is why "mica dark" and the acrylic step appear in the
  // list below.
  host.appearance.mica_fails = std::string(kMicaUnavailable);
  host.appearance.acrylic_fails = std::string(kNeedsCompositor);
  EXPECT_EQ(host.call("set_window_material", {{"material", "mica"}, {"theme", "dark"}}).error(),
            "Mica is not available on Linux");
  EXPECT_EQ(host.call("set_window_material", {{"material", "acrylic"}, {"theme", "dark"}}).error(),
            "Translucent windows need a compositing window manager");
  // Both effects were cleared first, so the window is left without any.
  EXPECT_EQ(host.appearance.steps,
            (std::vector<std::string>{"theme dark", "clear", "mica dark", "theme dark", "clear",
                                      "acrylic 32,32,32,120"}));

  host.appearance.steps.clear();
  host.appearance.theme_fails = "no theme";
  EXPECT_EQ(host.call("set_window_material", {{"material", "solid"}, {"theme", "dark"}}).error(),
            "no theme");
  // The theme is the first step, so its failure ends the command before the clear.
  EXPECT_EQ(host.appearance.steps, (std::vector<std::string>{"theme dark"}));
}

}  // namespace
}  // namespace oxle::window
