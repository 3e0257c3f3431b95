// The commands of notes folders and note files, added to the registry by the program's top.
#pragma once

namespace oxle {

class CommandRegistry;

void register_notes_commands(CommandRegistry& registry);

}  // namespace oxle
