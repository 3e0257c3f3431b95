/*
 * Assembles, from constants, the settings handed to the host and to the updater. host_config
 * builds the content policy at once but passes the command check as a function, so the command
 * lists are consulted when that function is called. updater_settings is independent of both.
 */
#include "app/app_config.h"

#include <algorithm>
#include <array>

#include "commands/command_registry.h"
#include "commands/framework_commands.h"
#include "update_settings.gen.h"

namespace oxle::config {

std::string content_security_policy() {
  std::string asset(host::kAssetOrigin);
  // Kinds not named here, scripts among them, fall back to default-src and so load from the page's
  // own origin.
  return "default-src 'self'; "
         "img-src 'self' asset: " + asset + " data: https: http:; "
         "media-src 'self' asset: blob: https: http:; "
         "connect-src 'self' https: http:";
}

bool main_window_may_call(std::string_view command) {
  const auto& names = registry_command_names();
  if (std::find(names.begin(), names.end(), command) != names.end()) return true;
  return framework::is_framework_command(command);
}

updates::UpdaterSettings updater_settings() {
  updates::UpdaterSettings settings;
  // Joined as they stand, so any slash between them must come from one of the two.
  settings.endpoint = std::string(kUpdateHost) + std::string(updates::kFeedPath);
  settings.public_key = std::string(kReleaseKey);
  settings.target = {"linux", "x86_64", std::string(kVersion)};
  return settings;
}

host::HostConfig host_config() {
  return host::HostConfig{.identifier = kIdentifier,
                          .product_name = kProductName,
                          .version = kVersion,
                          .window = kMainWindow,
                          .content_security_policy = content_security_policy(),
                          .may_call = main_window_may_call,
                          .http_scope = kHttpScopeDomain};
}

}  // namespace oxle::config
