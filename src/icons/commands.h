// The commands of the icon library, added to the registry by the program's top.
#pragma once

namespace oxle {

class CommandRegistry;

void register_icon_commands(CommandRegistry& registry);

}  // namespace oxle
