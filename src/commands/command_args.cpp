/*
 * Turns a request's JSON object into typed values for the command handlers. Required accessors go
 * through require and optional ones through find, and both treat an explicit null like an absent
 * key. A value of the wrong kind ends in fail, whose ArgsError becomes the failed reply in
 * guarded. Nothing is coerced: the string "5" is not a number and 1 is not a boolean.
 */
#include "commands/command_args.h"

#include <fmt/format.h>

#include <utility>

namespace oxle {

Args::Args(std::string command, Json object, std::shared_ptr<ChannelSink> channels)
    : command_(std::move(command)), object_(std::move(object)), channels_(std::move(channels)) {}

// The pointer leads into object_, so it must not be kept longer than this Args.
const Json* Args::find(std::string_view key) const {
  // Arguments that are not an object, such as an array, act as if every key were absent: optional
  // accessors give nothing and required ones throw.
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

void Args::fail(std::string_view key, std::string_view detail) const {
  throw ArgsError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, detail));
}

const Json& Args::require(std::string_view key) const {
  const Json* v = find(key);
  if (!v) fail(key, fmt::format("command {} missing required key {}", command_, key));
  return *v;
}

std::string Args::mismatch(const Json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case Json::value_t::null: found = "null"; break;
    case Json::value_t::boolean: found = fmt::format("boolean `{}`", value.get<bool>()); break;
    case Json::value_t::number_integer:
      found = fmt::format("integer `{}`", value.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      found = fmt::format("integer `{}`", value.get<std::uint64_t>());
      break;
    case Json::value_t::number_float: found = fmt::format("floating point `{}`", value.dump()); break;
    // dump keeps the quotes and escapes, so the text abc is reported as string "abc".
    case Json::value_t::string: found = fmt::format("string {}", value.dump()); break;
    case Json::value_t::array: found = "sequence"; break;
    case Json::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string Args::text(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_string()) fail(key, mismatch(v, "a string"));
  return v.get<std::string>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, mismatch(*v, "a string"));
  return v->get<std::string>();
}

bool Args::flag(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_boolean()) fail(key, mismatch(v, "a boolean"));
  return v.get<bool>();
}

std::optional<bool> Args::optional_flag(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) fail(key, mismatch(*v, "a boolean"));
  return v->get<bool>();
}

template <typename T>
T Args::integer(std::string_view key, std::string_view type_name) const {
  const Json& v = require(key);
  // The unsigned test must come first: is_number_integer also holds for unsigned values, and one
  // above the signed 64-bit maximum would change if read as int64.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (std::in_range<T>(n)) return static_cast<T>(n);
    fail(key, fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // The comparison is by value, without wrapping: -1 fails for u64, just as 4294967296 fails for
    // u32 above.
    if (std::in_range<T>(n)) return static_cast<T>(n);
    fail(key, fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
  }
  // Floats end here even when whole, so 3.0 is refused rather than taken as 3.
  fail(key, mismatch(v, type_name));
}

std::uint64_t Args::count(std::string_view key) const { return integer<std::uint64_t>(key, "u64"); }

std::uint32_t Args::app_id(std::string_view key) const {
  return integer<std::uint32_t>(key, "u32");
}

std::int32_t Args::int32(std::string_view key) const { return integer<std::int32_t>(key, "i32"); }

// Each call makes a new Channel that numbers from 0, so a handler should read the key once and
// share that pointer.
std::shared_ptr<Channel> Args::channel(std::string_view key) const {
  const Json& v = require(key);
  if (v.is_object()) {
    auto it = v.find(kChannelRefKey);
    if (it != v.end() && it->is_number_unsigned())
      return std::make_shared<Channel>(it->get<std::uint64_t>(), channels_);
  }
  fail(key, mismatch(v, "a channel reference"));
}

const Json* Args::optional_value(std::string_view key) const { return find(key); }

}  // namespace oxle
