// Each feature adds its commands to the registry through one function, defined beside the
// feature's code.
#pragma once

namespace oxle {

class CommandRegistry;

void register_core_commands(CommandRegistry& registry);
void register_storage_commands(CommandRegistry& registry);  // stores, workspace, data protection
void register_icon_commands(CommandRegistry& registry);
void register_notes_commands(CommandRegistry& registry);
void register_media_commands(CommandRegistry& registry);

}  // namespace oxle
