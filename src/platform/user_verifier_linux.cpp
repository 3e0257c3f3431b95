// polkit through libpolkit-gobject. The check runs for this process as the subject, with user
// interaction allowed and no details (polkit refuses details from an unprivileged caller). The
// policy's "auth_self" for every kind of session makes the agent ask each time; nothing is kept
// between checks.
#include <polkit/polkit.h>
#include <unistd.h>

#include <cstring>

#include "platform/user_verifier.h"

namespace oxle::platform {
namespace {

template <typename T>
struct Unref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

// The error's message without D-Bus's "GDBus.Error:name: " in front.
std::string message_of(GError* error) {
  if (!error) return "unknown error";
  OwnedError copy(g_error_copy(error));
  g_dbus_error_strip_remote_error(copy.get());
  return copy->message ? copy->message : "unknown error";
}

bool is_service_missing(GError* error) {
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
      default:
        break;
    }
  }
  if (g_dbus_error_is_remote_error(error)) {
    g_autofree gchar* name = g_dbus_error_get_remote_error(error);
    return name && (std::strcmp(name, "org.freedesktop.DBus.Error.ServiceUnknown") == 0 ||
                    std::strcmp(name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0 ||
                    std::strncmp(name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0);
  }
  return false;
}

// Whether the service knows `action`; asked only after a check failed, to tell a missing policy
// file from other failures.
bool is_registered(PolkitAuthority* authority, const std::string& action) {
  GError* error = nullptr;
  GList* actions = polkit_authority_enumerate_actions_sync(authority, nullptr, &error);
  if (error) {
    g_error_free(error);
    return true;  // unknown: report the check's own error
  }
  bool found = false;
  for (GList* l = actions; l; l = l->next) {
    auto* description = POLKIT_ACTION_DESCRIPTION(l->data);
    if (action == polkit_action_description_get_action_id(description)) found = true;
  }
  g_list_free_full(actions, g_object_unref);
  return found;
}

class PolkitVerifier final : public UserVerifier {
 public:
  explicit PolkitVerifier(std::string action) : action_(std::move(action)) {}

  std::expected<bool, VerifyError> verify_user() override {
    GError* raw = nullptr;
    Owned<PolkitAuthority> authority(polkit_authority_get_sync(nullptr, &raw));
    OwnedError error(raw);
    if (!authority)
      return std::unexpected(VerifyError{VerifyFailure::NoAuthority, message_of(raw)});

    Owned<PolkitSubject> subject(polkit_unix_process_new_for_owner(static_cast<gint>(::getpid()), 0,
                                                                   static_cast<gint>(::getuid())));
    raw = nullptr;
    Owned<PolkitAuthorizationResult> result(polkit_authority_check_authorization_sync(
        authority.get(), subject.get(), action_.c_str(), nullptr,
        POLKIT_CHECK_AUTHORIZATION_FLAGS_ALLOW_USER_INTERACTION, nullptr, &raw));
    error.reset(raw);
    if (!result) {
      if (raw && is_service_missing(raw))
        return std::unexpected(VerifyError{VerifyFailure::NoService, message_of(raw)});
      if (raw && raw->domain == POLKIT_ERROR && !is_registered(authority.get(), action_))
        return std::unexpected(VerifyError{VerifyFailure::NotRegistered, message_of(raw)});
      return std::unexpected(VerifyError{VerifyFailure::CheckFailed, message_of(raw)});
    }
    if (polkit_authorization_result_get_is_authorized(result.get())) return true;
    // Interaction was allowed, so a challenge still open means no agent could take it.
    if (polkit_authorization_result_get_is_challenge(result.get()))
      return std::unexpected(VerifyError{VerifyFailure::NoAgent, {}});
    return false;  // dismissed, or refused by a rule
  }

 private:
  std::string action_;
};

}  // namespace

std::unique_ptr<UserVerifier> polkit_user_verifier(std::string action) {
  return std::make_unique<PolkitVerifier>(std::move(action));
}

UserVerifier& system_user_verifier() {
  static const auto verifier = polkit_user_verifier(std::string(kUnlockVaultAction));
  return *verifier;
}

}  // namespace oxle::platform
