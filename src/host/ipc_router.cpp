/*
 * Passes a page command through fixed stages, permission check, framework commands, then registry,
 * and the first one that refuses or takes it ends the routing.
 */
#include "host/ipc_router.h"

#include <fmt/format.h>

#include "app/app_config.h"

namespace oxle::host {

IpcRouter::IpcRouter(const CommandRegistry& registry, Services& services, Executor& executor,
                     FrameworkCommands* framework, std::shared_ptr<ChannelSink> channels)
    : registry_(registry),
      services_(services),
      executor_(executor),
      framework_(framework),
      channels_(std::move(channels)) {}

void IpcRouter::handle(std::string_view name, Json args, Responder respond) const {
  if (!config::main_window_may_call(name)) {
    respond(fail(fmt::format("Command {} not allowed by ACL", name)));
    return;
  }
  if (framework_ && framework_->handle(name, args, respond)) return;
  // The arguments are moved only at this last use; the framework handler before it takes them by
  // const reference and may decline the command.
  if (registry_.dispatch(name, std::move(args), services_, executor_, channels_, respond)) return;
  respond(fail(fmt::format("Command {} not found", name)));
}

}  // namespace oxle::host
