// Steam's text key-value format (library list, app manifests), read from text in memory.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oxle::steam {

struct VdfValue;

// Every value given for a key, in file order; the keys iterate in ascending byte order.
struct VdfObject {
  std::map<std::string, std::vector<VdfValue>, std::less<>> entries;

  // The first value of `key`, or nullptr.
  const VdfValue* first(std::string_view key) const;
};

struct VdfValue {
  std::variant<std::string, VdfObject> value;

  const std::string* text() const { return std::get_if<std::string>(&value); }
  const VdfObject* object() const { return std::get_if<VdfObject>(&value); }
};

struct VdfPair {
  std::string key;
  VdfValue value;
};

// Objects nested deeper than this are refused, so a hostile file cannot exhaust the stack.
inline constexpr int kMaxVdfDepth = 64;

// Parses a whole file (already checked to be UTF-8) into its root pair, or a syntax error.
std::expected<VdfPair, std::string> parse_vdf_text(std::string_view text);

}  // namespace oxle::steam
