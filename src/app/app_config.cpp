#include "app/app_config.h"

#include <algorithm>
#include <array>

#include "app/command_registry.h"
#include "host/framework_commands.h"

namespace oxle::config {

std::string content_security_policy() {
  std::string asset(kAssetOrigin);
  return "default-src 'self'; "
         "img-src 'self' asset: " + asset + " data: https: http:; "
         "media-src 'self' asset: blob: https: http:; "
         "connect-src 'self' https: http:";
}

bool main_window_may_call(std::string_view command) {
  const auto& names = registry_command_names();
  if (std::find(names.begin(), names.end(), command) != names.end()) return true;
  return host::is_framework_command(command);
}

}  // namespace oxle::config
