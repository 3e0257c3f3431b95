/*
 * Stores handlers by name and carries a request from lookup to its answer. dispatch packs the
 * arguments and the responder into a job, and the entry's mode decides where that job runs. Inside
 * the job the handler runs under guarded, so an exception has become a failed Reply before the
 * responder is called.
 */
#include "commands/command_registry.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

namespace oxle {

// Adding a name again replaces its entry. The length bounds only widen, and their start values
// make an empty registry turn down every name.
void CommandRegistry::add(std::string name, RunMode mode, Handler handler) {
  shortest_ = std::min(shortest_, name.size());
  longest_ = std::max(longest_, name.size());
  commands_[std::move(name)] = Entry{mode, std::move(handler)};
}

bool CommandRegistry::contains(std::string_view name) const {
  return commands_.find(std::string(name)) != commands_.end();
}

std::string unexpected_failure(std::string_view command) {
  return fmt::format("Command {} failed unexpectedly", command);
}

Reply guarded(std::string_view command, const std::function<Reply()>& fn) {
  try {
    return fn();
  } catch (const ArgsError& e) {
    return fail(e.what());
  } catch (...) {
    return fail(unexpected_failure(command));
  }
}

Reply run_handler(const Handler& handler, const Args& args, Services& services) {
  return guarded(args.command(), [&] {
    Call call{args, services};
    return handler(call);
  });
}

bool CommandRegistry::dispatch(std::string_view name, Json args, Services& services,
                               Executor& executor, const std::shared_ptr<ChannelSink>& channels,
                               Responder respond) const {
  // A name outside the lengths of the registered names is unknown without a lookup.
  if (name.size() < shortest_ || name.size() > longest_) return false;
  auto it = commands_.find(std::string(name));
  if (it == commands_.end()) return false;
  const Entry& entry = it->second;
  // The entry and the services are held by reference, so the registry and the services must
  // outlive queued jobs. The name is copied because its view may end with the request. The job
  // moves its arguments out and can run only once.
  auto job = [&entry, &services, name = std::string(name), args = std::move(args), channels,
              respond = std::move(respond)]() mutable {
    // This outer guard covers building Args; run_handler guards the handler itself.
    Reply reply = guarded(name, [&] {
      Args decoded(name, std::move(args), channels);
      return run_handler(entry.handler, decoded, services);
    });
    try {
      respond(std::move(reply));
    } catch (...) {
      // The responder answers once; if handing over the answer failed there is nobody left to
      // tell, and the pool thread must go on.
    }
  };
  switch (entry.mode) {
    case RunMode::Request: job(); break;
    case RunMode::Async: executor.run_async(std::move(job)); break;
    case RunMode::AsyncBlocking: executor.run_blocking(std::move(job)); break;
  }
  return true;
}

}  // namespace oxle
