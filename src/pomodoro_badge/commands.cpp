/*
 * Adds the command that shows or clears the focus timer's badge: the request is decoded, checked,
 * drawn and then passed to the taskbar service. Bad input is refused before the service is looked
 * up.
 */
#include "pomodoro_badge/commands.h"

#include "commands/command_registry.h"
#include "commands/taskbar_overlay.h"
#include "pomodoro_badge/badge.h"

namespace oxle {

using namespace pomodoro_badge;

void register_pomodoro_badge_commands(CommandRegistry& registry) {
  registry.add("update_pomodoro_badge", RunMode::Request, [](Call& call) -> Reply {
    const std::optional<PomodoroBadge> badge = decode_badge(call.args);
    if (badge && !is_valid(*badge)) return fail(std::string(kInvalidBadgeState));
    TaskbarOverlay* taskbar = call.services.taskbar;
    if (!taskbar) return fail(std::string(kBadgeUpdateFailed));

    // Without a badge this stays empty, and set_overlay still runs with it, so null skips both the
    // check and the drawing.
    std::optional<OverlayIcon> icon;
    if (badge) {
      const BadgeImage image = render_badge(*badge);
      icon = OverlayIcon{{image.begin(), image.end()}, kBadgeSize, kBadgeSize, std::nullopt};
      // Docks that show a number get the minutes while a phase runs or waits.
      if (badge->state != BadgeState::Complete) icon->count = badge->minutes;
    }
    if (!taskbar->set_overlay(icon)) return fail(std::string(kBadgeUpdateFailed));
    return Json(nullptr);
  });
}

}  // namespace oxle
