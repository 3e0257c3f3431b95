// The command registry and the dispatcher of command requests.
//
// Every feature adds its commands here with the way each one runs. The dispatcher matches a
// request's name exactly, runs the command where its mode says, and answers the request once.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <cstdint>

#include "commands/command_args.h"
#include "commands/json.h"
#include "commands/services.h"

namespace oxle {

// A command's answer: its JSON value, or the message text of its failure.
using Reply = std::expected<Json, std::string>;

inline Reply fail(std::string message) { return std::unexpected(std::move(message)); }

enum class RunMode {
  Request,        // synchronously, on the request's own thread
  Async,          // on the worker pool
  AsyncBlocking,  // on the pool for blocking work (pickers, searches, Steam)
};

struct Call {
  const Args& args;
  Services& services;
};

using Handler = std::function<Reply(Call&)>;

// Where asynchronous commands run. The host gives real pools; tests may run inline.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run_async(std::function<void()> job) = 0;
  virtual void run_blocking(std::function<void()> job) = 0;
};

using Responder = std::function<void(Reply)>;

class CommandRegistry {
 public:
  void add(std::string name, RunMode mode, Handler handler);
  bool contains(std::string_view name) const;

  // Runs the command `name` when it is registered and answers through `respond` exactly once;
  // returns false (and answers nothing) for a name the registry does not know.
  bool dispatch(std::string_view name, Json args, Services& services, Executor& executor,
                const std::shared_ptr<ChannelSink>& channels, Responder respond) const;

 private:
  struct Entry {
    RunMode mode;
    Handler handler;
  };
  std::unordered_map<std::string, Entry> commands_;
  std::size_t shortest_ = SIZE_MAX;
  std::size_t longest_ = 0;
};

// Runs `fn` for the command `command`: a decoding failure answers its "invalid args" text, any
// other exception the fixed "Command {} failed unexpectedly", so no library text reaches the page
// and nothing thrown leaves the request.
Reply guarded(std::string_view command, const std::function<Reply()>& fn);

// Runs one handler with its decoded arguments, guarded.
Reply run_handler(const Handler& handler, const Args& args, Services& services);

// The answer of a command that threw something other than a decoding failure.
std::string unexpected_failure(std::string_view command);

// Every command the program knows, in the order of the registry table. The main window may call
// all of them; those whose feature is not built answer "Command {} not found".
const std::vector<std::string_view>& registry_command_names();

}  // namespace oxle
