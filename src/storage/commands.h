// The commands of stores, workspace documents and data protection, added to the registry by the program's top.
#pragma once

namespace oxle {

class CommandRegistry;

void register_storage_commands(CommandRegistry& registry);

}  // namespace oxle
