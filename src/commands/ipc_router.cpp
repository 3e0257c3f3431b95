/*
 * Takes a request from raw text to a single answer. handle_text bounds the nesting, parses and
 * unpacks the text, then passes name and arguments to handle, which asks for permission before it
 * inspects the arguments or offers them to a command. Both wrap the responder in once, as either
 * can be the entry point.
 */
#include "commands/ipc_router.h"

#include <atomic>

#include <fmt/format.h>

namespace oxle {
namespace {

constexpr std::string_view kTooDeep = "Command arguments are nested too deeply";

// Answers at most once, whatever the callers do.
Responder once(Responder respond) {
  // std::function copies its target, so the flag is shared between copies. The atomic exchange
  // lets one caller through even when two threads answer together.
  return [respond = std::move(respond), answered = std::make_shared<std::atomic<bool>>(false)](
             Reply r) {
    if (!answered->exchange(true)) respond(std::move(r));
  };
}

}  // namespace

IpcRouter::IpcRouter(const CommandRegistry& registry, Services& services, Executor& executor,
                     framework::FrameworkHost* framework, std::shared_ptr<ChannelSink> channels,
                     Permission may_call)
    : registry_(registry),
      services_(services),
      executor_(executor),
      framework_(framework),
      channels_(std::move(channels)),
      may_call_(std::move(may_call)) {}

void IpcRouter::handle_text(std::string_view request, Responder respond) const {
  respond = once(std::move(respond));
  // The request object is one level above its arguments.
  if (text_nested_deeper_than(request, kMaxArgumentDepth + 1)) {
    respond(fail(std::string(kTooDeep)));
    return;
  }
  Json parsed = parse_json_or_discarded(request);
  if (!parsed.is_object()) {
    respond(fail("Malformed request."));
    return;
  }
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    respond(fail("Malformed request."));
    return;
  }
  const std::string name = cmd->get<std::string>();
  auto args = parsed.find("args");
  handle(name, args != parsed.end() ? std::move(*args) : Json::object(), std::move(respond));
}

void IpcRouter::handle(std::string_view name, Json args, Responder respond) const {
  respond = once(std::move(respond));
  try {
    // Without a permission function every command is refused.
    if (!may_call_ || !may_call_(name)) {
      respond(fail(fmt::format("Command {} not allowed by ACL", name)));
      return;
    }
    if (nested_deeper_than(args, kMaxArgumentDepth)) {
      respond(fail(std::string(kTooDeep)));
      return;
    }
    // The arguments are moved only into the dispatch below, the last to need them.
    if (framework_ && framework::run_framework_command(name, args, *framework_, respond)) return;
    if (registry_.dispatch(name, std::move(args), services_, executor_, channels_, respond))
      return;
    respond(fail(fmt::format("Command {} not found", name)));
  } catch (...) {
    // If a command answered before it threw, once drops this second answer.
    respond(fail(unexpected_failure(name)));
  }
}

}  // namespace oxle
