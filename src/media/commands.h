// The commands of media roots and browsing, added to the registry by the program's top.
#pragma once

namespace oxle {

class CommandRegistry;

void register_media_commands(CommandRegistry& registry);

}  // namespace oxle
