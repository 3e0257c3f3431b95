/*
 * Checks the Pomodoro badge from its pixels up to the command that shows it. The image cases
 * render a badge and compare the whole picture with the colour, coverage counts and sample points
 * listed for it, and a small table checks the minutes a state accepts. The command cases send JSON
 * through a fake host and read back what reached a recording taskbar. They take their expected
 * picture from render_badge itself, so only the image cases pin down the drawing.
 */
#include "pomodoro_badge/badge.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "commands/taskbar_overlay.h"
#include "support/fake_services.h"

namespace oxle::pomodoro_badge {
namespace {

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

// Pixels lie row by row, four bytes each in the order red, green, blue, alpha, so (16, 16) starts
// at byte (16 * 32 + 16) * 4 = 2112. Both coordinates must lie within 0..31: an x of 32 would read
// the first pixel of the next row.
Pixel at(const BadgeImage& image, int x, int y) {
  const std::uint8_t* p = &image[static_cast<std::size_t>((y * kBadgeSize + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

// Opaque as well as white: a partly covered white pixel does not equal it and so fails the colour
// check of the scan.
constexpr Pixel kWhite{255, 255, 255, 255};

// The disc's alpha values over the whole image, as the figures of the disc give them: 716 fully
// covered pixels, 212 empty ones and a rim of 96 partly covered ones.
const std::map<int, int> kDiscAlphas = {{0, 212},  {15, 8},  {31, 16}, {63, 16}, {95, 8},
                                        {127, 24}, {143, 8}, {207, 8}, {239, 8}, {255, 716}};

// One badge and the picture expected for it. The points are (x, y) pairs, `white_at` on the text
// or mark and `disc_at` beside it or in its gaps.
struct Case {
  const char* name;
  PomodoroBadge badge;
  Pixel disc;  // the state's colour, opaque
  int white;   // white pixels of the text or mark
  std::vector<std::pair<int, int>> white_at;
  std::vector<std::pair<int, int>> disc_at;
};

class BadgeImageTest : public ::testing::TestWithParam<Case> {};

TEST_P(BadgeImageTest, DrawsTheDiscTheTextAndTheRim) {
  const Case& c = GetParam();
  const BadgeImage image = render_badge(c.badge);
  std::map<int, int> alphas;
  int white = 0;
  for (int y = 0; y < kBadgeSize; ++y)
    for (int x = 0; x < kBadgeSize; ++x) {
      const Pixel p = at(image, x, y);
      ++alphas[p.a];
      if (p == kWhite) {
        ++white;
      } else {
        // Every other pixel carries the state's colour, whatever its coverage.
        EXPECT_EQ((Pixel{p.r, p.g, p.b, c.disc.a}), c.disc) << x << "," << y;
      }
    }
  // Comparing whole maps catches an unexpected alpha value as well as a wrong count. White pixels
  // are counted too and the same map serves each case, so the text may only cover pixels that the
  // disc already covers fully.
  EXPECT_EQ(alphas, kDiscAlphas);
  EXPECT_EQ(white, c.white);
  for (auto [x, y] : c.white_at) EXPECT_EQ(at(image, x, y), kWhite) << x << "," << y;
  for (auto [x, y] : c.disc_at) EXPECT_EQ(at(image, x, y), c.disc) << x << "," << y;
  EXPECT_EQ(at(image, 0, 0).a, 0);
  EXPECT_EQ(at(image, 16, 16).a, 255);
  EXPECT_EQ(at(image, 0, 16).a, 127);  // half of the edge pixel's samples fall inside
}

constexpr Pixel kBlue{0x00, 0x68, 0xB8, 255};
// Expected for both Break and Complete, which differ only in what is drawn on the disc.
constexpr Pixel kGreen{0x10, 0x7C, 0x10, 255};
constexpr Pixel kAmber{0x91, 0x52, 0x00, 255};

// Digits are built from cells of 2 by 2 pixels, so their white totals are multiples of 4: the 11
// cells of "7" give 44. The 54 of the complete mark is no such multiple. The names end up in the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, BadgeImageTest,
    ::testing::Values(
        // "2" from column 5 (its top row 01110 covers 7..12), "5" from column 17 (11111: 17..26).
        Case{"focus_25",
             {BadgeState::Focus, 25},
             kBlue,
             124,
             {{7, 9}, {12, 10}, {5, 11}, {5, 21}, {14, 22}, {17, 9}, {26, 10}, {17, 13}},
             {{5, 9}, {6, 9}, {13, 9}, {27, 9}}},
        // A single "7" from column 11: 11111 across 11..20, then its last column at 19..20.
        Case{"break_7",
             {BadgeState::Break, 7},
             kGreen,
             4 * 11,
             {{11, 9}, {20, 10}, {19, 11}, {13, 22}},
             {{10, 9}, {21, 9}, {11, 11}}},
        Case{"paused_100",
             {BadgeState::Paused, 100},
             kAmber,
             4 * (12 + 12 + 5),
             {{5, 11}, {9, 12}, {13, 11}, {23, 13}, {21, 15}, {25, 15}},
             {{7, 13}, {21, 13}, {27, 15}}},
        Case{"paused_180", {BadgeState::Paused, 180}, kAmber, 116, {{5, 11}}, {{7, 13}}},
        Case{"complete",
             {BadgeState::Complete, 0},
             kGreen,
             54,
             {{24, 11}, {7, 16}, {13, 24}, {16, 19}},
             {{23, 11}, {8, 16}, {16, 16}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries both ends of the range 1..180 from inside and outside, spread over the three timed states;
// Complete takes 0 and refuses 1.
TEST(BadgeValidity, ChecksTheMinutesOfEachState) {
  for (auto [badge, valid] : std::vector<std::pair<PomodoroBadge, bool>>{
           {{BadgeState::Complete, 0}, true},
           {{BadgeState::Complete, 1}, false},
           {{BadgeState::Focus, 0}, false},
           {{BadgeState::Focus, 1}, true},
           {{BadgeState::Break, 180}, true},
           {{BadgeState::Paused, 181}, false},
       })
    EXPECT_EQ(is_valid(badge), valid) << static_cast<int>(badge.state) << " " << badge.minutes;
}

// Records what the command hands to the window.
class FakeTaskbar : public TaskbarOverlay {
 public:
  // One entry for each successful call, in call order; an empty optional is a request to remove
  // the badge.
  std::vector<std::optional<OverlayIcon>> calls;
  // While this is set, a call fails with its text and leaves `calls` unchanged.
  std::optional<std::string> fail_with;
  std::expected<void, std::string> set_overlay(const std::optional<OverlayIcon>& icon) override {
    if (fail_with) return std::unexpected(*fail_with);
    calls.push_back(icon);
    return {};
  }
};

// GoogleTest builds a new fixture for each test, so `calls` starts empty and a service set to null
// in one test does not reach the next.
class BadgeCommandTest : public ::testing::Test {
 protected:
  BadgeCommandTest() { host.services.taskbar = &taskbar; }
  Reply update(const Json& args) { return host.call("update_pomodoro_badge", args); }
  test::FakeHost host;
  FakeTaskbar taskbar;
};

TEST_F(BadgeCommandTest, SetsTheDrawnBadgeWithItsCountAndRemovesItForNull) {
  // As the page sends it: parsed text, where whole numbers are unsigned.
  ASSERT_TRUE(
      update(Json::parse(R"({"badge": {"state": "focus", "minutes": 25, "extra": true}})")));
  // The array form gives its values by position, state first and minutes second.
  ASSERT_TRUE(update({{"badge", Json::array({"complete", 0})}}));
  ASSERT_TRUE(update({{"badge", nullptr}}));
  // Leaving the badge out removes it just as null does.
  ASSERT_TRUE(update(Json::object()));
  ASSERT_EQ(taskbar.calls.size(), 4u);
  const OverlayIcon& focus = *taskbar.calls[0];
  EXPECT_EQ(focus.width, 32);
  EXPECT_EQ(focus.height, 32);
  const BadgeImage expected = render_badge({BadgeState::Focus, 25});
  EXPECT_EQ(focus.rgba, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(focus.count, std::optional<std::uint16_t>(25));
  // Complete carries no count at all, rather than a count of 0.
  EXPECT_EQ(taskbar.calls[1]->count, std::nullopt);
  EXPECT_FALSE(taskbar.calls[2].has_value());
  EXPECT_FALSE(taskbar.calls[3].has_value());
}

// A request that does not decode into a state and a u16 answers with the prefix and a reason; one
// that decodes but breaks the minutes rule gets the short message. So 181 gets the short text, and
// 65536, one above the largest u16, the long one.
TEST_F(BadgeCommandTest, RefusesBadRequestsAndChangesNothing) {
  const std::string prefix = "invalid args `badge` for command `update_pomodoro_badge`: ";
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"state", "complete"}, {"minutes", 1}}, "Invalid Pomodoro badge state"},
      {{{"state", "focus"}, {"minutes", 0}}, "Invalid Pomodoro badge state"},
      {{{"state", "focus"}, {"minutes", 181}}, "Invalid Pomodoro badge state"},
      {{{"state", "nap"}, {"minutes", 5}},
       prefix + "unknown variant `nap`, expected one of `focus`, `break`, `paused`, `complete`"},
      {{{"state", "focus"}, {"minutes", 2.5}},
       prefix + "invalid type: floating point `2.5`, expected u16"},
      {{{"state", "focus"}, {"minutes", 65536}},
       prefix + "invalid value: integer `65536`, expected u16"},
      {{{"state", "focus"}, {"minutes", -1}}, prefix + "invalid value: integer `-1`, expected u16"},
      {{{"minutes", 5}}, prefix + "missing field `state`"},
      {{{"state", "focus"}}, prefix + "missing field `minutes`"},
      {Json::array({"focus"}),
       prefix + "invalid length 1, expected struct PomodoroBadge with 2 elements"},
      {"focus", prefix + "invalid type: string \"focus\", expected struct PomodoroBadge"},
  };
  for (const auto& [badge, error] : cases) {
    const Reply reply = update({{"badge", badge}});
    ASSERT_FALSE(reply) << badge.dump();
    EXPECT_EQ(reply.error(), error) << badge.dump();
  }
  EXPECT_TRUE(taskbar.calls.empty());
}

// The window's own text is not passed on: a failing call and an absent taskbar service give the
// same fixed message.
TEST_F(BadgeCommandTest, AFailedWindowOperationAnswersTheUpdateFailure) {
  taskbar.fail_with = "The window is not realised";
  const Reply reply = update({{"badge", nullptr}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "The system could not update the Pomodoro taskbar badge");
  host.services.taskbar = nullptr;
  EXPECT_EQ(update({{"badge", {{"state", "break"}, {"minutes", 3}}}}).error(),
            "The system could not update the Pomodoro taskbar badge");
}

}  // namespace
}  // namespace oxle::pomodoro_badge
