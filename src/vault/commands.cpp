#include "vault/commands.h"

#include <sodium.h>

#include "vault/session.h"
#include "vault/vault_file.h"
#include "vault/verification.h"

namespace oxle {

void register_vault_commands(CommandRegistry& registry) {
  registry.add("vault_read", RunMode::Request, [](Call&) -> Reply {
    auto plain = vault::vault_read(vault::vault_session());
    if (!plain) return fail(plain.error());
    Json answer(*plain);
    sodium_memzero(plain->data(), plain->size());
    return answer;
  });
  registry.add("vault_write", RunMode::Request, [](Call& call) -> Reply {
    std::string content = call.args.text("content");
    auto written = vault::vault_write(vault::vault_session(), content);
    sodium_memzero(content.data(), content.size());
    if (!written) return fail(written.error());
    return Json(nullptr);
  });
  registry.add("vault_lock", RunMode::Request, [](Call&) -> Reply {
    vault::vault_session().lock();
    return Json(nullptr);
  });
  // The prompt shows the text of the system's policy for the unlock action; polkit takes no
  // message from an unprivileged caller, so `reason` is decoded and not passed on.
  registry.add("verify_user_biometrics", RunMode::AsyncBlocking, [](Call& call) -> Reply {
    [[maybe_unused]] const std::string reason = call.args.text("reason");
    auto verified = vault::verify_user(vault::vault_session(), call.services.user_verifier,
                                       call.services.prompt_window, call.services.window_flags);
    if (!verified) return fail(verified.error());
    return Json(*verified);
  });
}

}  // namespace oxle
