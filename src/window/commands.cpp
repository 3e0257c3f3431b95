/*
 * Connects two commands to the appearance rules: each handler takes its inputs from the call, lets
 * the window namespace do the work and turns an error text into a failed reply.
 */
#include "window/commands.h"

#include "window/appearance.h"

namespace oxle {

void register_window_commands(CommandRegistry& registry) {
  registry.add("set_window_material", RunMode::Request, [](Call& call) -> Reply {
    const std::string material = call.args.text("material");
    const std::string theme = call.args.text("theme");
    auto dark = window::set_window_material(material, theme, call.services.appearance,
                                            call.services.desktop_settings);
    // This tests for an error, not for the theme: an expected that holds false passes, so light is
    // answered as false.
    if (!dark) return fail(dark.error());
    return Json(*dark);
  });
  registry.add("get_windows_accent", RunMode::Request, [](Call& call) -> Reply {
    auto colors = window::read_accent(call.services.desktop_settings);
    if (!colors) return fail(colors.error());
    return window::accent_json(*colors);
  });
}

}  // namespace oxle
