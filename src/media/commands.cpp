#include "app/command_registry.h"
#include "app/feature_commands.h"

namespace oxle {

void register_media_commands(CommandRegistry& registry) { (void)registry; }

}  // namespace oxle
