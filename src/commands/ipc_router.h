// Routes one command request from the page: the permission check, then the framework's own
// commands, then the command registry.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "commands/command_registry.h"
#include "commands/framework_commands.h"

namespace oxle {

// Arguments nested deeper than this are refused before any command sees them: copying or
// printing such a value recurses once per level and could overflow a thread's stack.
inline constexpr std::size_t kMaxArgumentDepth = 64;

using Permission = std::function<bool(std::string_view command)>;

class IpcRouter {
 public:
  IpcRouter(const CommandRegistry& registry, Services& services, Executor& executor,
            framework::FrameworkHost* framework, std::shared_ptr<ChannelSink> channels,
            Permission may_call);

  // A request as the page sends it, the text of {"cmd": NAME, "args": {...}}. Called on a
  // request thread; answers `respond` exactly once.
  void handle_text(std::string_view request, Responder respond) const;

  // One decoded request; answers `respond` exactly once.
  void handle(std::string_view name, Json args, Responder respond) const;

 private:
  const CommandRegistry& registry_;
  Services& services_;
  Executor& executor_;
  framework::FrameworkHost* framework_;
  std::shared_ptr<ChannelSink> channels_;
  Permission may_call_;
};

}  // namespace oxle
