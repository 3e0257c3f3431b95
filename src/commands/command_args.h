// Decoding of a command's arguments from the request's JSON object.
//
// Each accessor reads the value under its camelCase key and converts it to its kind; a missing
// key or a value of the wrong kind throws ArgsError, which the dispatcher turns into the
// "invalid args" answer. Commands read their arguments in the order of their declaration, so the
// first failure is the one reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "commands/channel.h"
#include "commands/json.h"

namespace oxle {

class ArgsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  Args(std::string command, Json object, std::shared_ptr<ChannelSink> channels = nullptr);

  const std::string& command() const { return command_; }

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<bool> optional_flag(std::string_view key) const;
  std::uint64_t count(std::string_view key) const;
  std::uint32_t app_id(std::string_view key) const;
  std::int32_t int32(std::string_view key) const;
  std::shared_ptr<Channel> channel(std::string_view key) const;
  // The raw value of an optional key whose kind the command checks itself (nullptr when absent
  // or null); `fail` reports a mismatch in the same form as the built-in kinds.
  const Json* optional_value(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, std::string_view detail) const;

  // "invalid type: floating point `3.5`, expected u64" and the like.
  static std::string mismatch(const Json& value, std::string_view expected);

 private:
  const Json* find(std::string_view key) const;
  const Json& require(std::string_view key) const;
  // An integer within T's range; `type_name` names T in the error texts.
  template <typename T>
  T integer(std::string_view key, std::string_view type_name) const;

  std::string command_;
  Json object_;
  std::shared_ptr<ChannelSink> channels_;
};

// The key under which the page sends a channel's reference.
inline constexpr std::string_view kChannelRefKey = "__oxleChannel";

}  // namespace oxle
