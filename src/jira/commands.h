#pragma once

#include "commands/command_registry.h"

namespace oxle {

// fetch_jira_issue
void register_jira_commands(CommandRegistry& registry);

}  // namespace oxle
