// The command of the focus timer's taskbar badge, added to the registry by the program's top.
#pragma once

namespace oxle {

class CommandRegistry;

void register_pomodoro_badge_commands(CommandRegistry& registry);

}  // namespace oxle
