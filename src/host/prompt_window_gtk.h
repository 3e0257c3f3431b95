// The host's side of the vault's unlock: the main window under a system prompt, and the
// user-consent check the commands get.
#pragma once

#include <gtk/gtk.h>

#include "commands/prompt_window.h"
#include "platform/user_verifier.h"

namespace oxle::host {

// The main window's prompt operations; `keep_above` is its configured stacking. Built once and
// kept for the life of the process, since commands on pool threads hold it.
PromptWindow& main_prompt_window(GtkWindow* window, bool keep_above);

// The system's verifier (polkit). Automation builds use a double instead when
// OXLE_TEST_USER_VERIFIER is set, so that tests of the real program can unlock.
platform::UserVerifier& host_user_verifier();

}  // namespace oxle::host
