#pragma once

#include "commands/command_registry.h"

namespace oxle {

// vault_read, vault_write, vault_lock and verify_user_biometrics.
void register_vault_commands(CommandRegistry& registry);

}  // namespace oxle
