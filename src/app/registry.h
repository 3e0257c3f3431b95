// Which features the program is made of: the registry with every built command.
#pragma once

#include "commands/command_registry.h"

namespace oxle {

// The commands the command layer's top carries out itself (window-behaviour flags and the like).
void register_core_commands(CommandRegistry& registry);

CommandRegistry build_command_registry();

}  // namespace oxle
