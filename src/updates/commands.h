// The update commands: whether this copy updates itself, and check, download, install.
#pragma once

#include "commands/command_registry.h"

namespace oxle {

void register_updates_commands(CommandRegistry& registry);

}  // namespace oxle
