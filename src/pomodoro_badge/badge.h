// The focus timer's taskbar badge: the request the page sends, and the 32 x 32 picture drawn
// from it in memory (a round disc with the minutes left, "99+", or a check mark).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/command_args.h"

namespace oxle::pomodoro_badge {

enum class BadgeState { Focus, Break, Paused, Complete };

struct PomodoroBadge {
  BadgeState state = BadgeState::Focus;
  std::uint16_t minutes = 0;
};

inline constexpr int kBadgeSize = 32;
// RGBA, not premultiplied, rows from the top.
using BadgeImage = std::array<std::uint8_t, kBadgeSize * kBadgeSize * 4>;

inline constexpr std::string_view kInvalidBadgeState = "Invalid Pomodoro badge state";
inline constexpr std::string_view kBadgeUpdateFailed =
    "The system could not update the Pomodoro taskbar badge";

// The argument `badge`: an object {state, minutes} (other keys ignored) or the pair
// [state, minutes]; nothing when it is null or absent. A value of the wrong kind throws the
// argument error of `badge`.
std::optional<PomodoroBadge> decode_badge(const Args& args);

// "complete" comes with 0 minutes, every other state with 1 to 180.
bool is_valid(const PomodoroBadge& badge);

BadgeImage render_badge(const PomodoroBadge& badge);

}  // namespace oxle::pomodoro_badge
