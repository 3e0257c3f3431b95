// Routes one command request from the page: the permission check, then the framework's own
// commands, then the command registry.
#pragma once

#include <memory>
#include <string_view>

#include "app/command_registry.h"

namespace oxle::host {

// The framework's commands (events, window, process, shell), carried out by the host.
class FrameworkCommands {
 public:
  virtual ~FrameworkCommands() = default;
  // Answers `respond` once and returns true when `name` is one of the framework's commands that
  // the host carries out.
  virtual bool handle(std::string_view name, const Json& args, Responder& respond) = 0;
};

class IpcRouter {
 public:
  IpcRouter(const CommandRegistry& registry, Services& services, Executor& executor,
            FrameworkCommands* framework, std::shared_ptr<ChannelSink> channels);

  // Called on a request thread; answers `respond` exactly once.
  void handle(std::string_view name, Json args, Responder respond) const;

 private:
  const CommandRegistry& registry_;
  Services& services_;
  Executor& executor_;
  FrameworkCommands* framework_;
  std::shared_ptr<ChannelSink> channels_;
};

}  // namespace oxle::host
