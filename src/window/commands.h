#pragma once

#include "commands/command_registry.h"

namespace oxle {

// set_window_material and get_windows_accent.
void register_window_commands(CommandRegistry& registry);

}  // namespace oxle
