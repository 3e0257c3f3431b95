// Steam's binary application catalog (appcache/appinfo.vdf), read from bytes in memory.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace oxle::steam {

struct CatalogValue;

// Keys in insertion order; inserting a present key replaces its value in place.
class CatalogObject {
 public:
  const CatalogValue* find(std::string_view key) const;
  void insert(std::string key, CatalogValue value);
  std::size_t size() const { return keys_.size(); }
  const std::string& key_at(std::size_t i) const { return keys_[i]; }
  const CatalogValue& value_at(std::size_t i) const { return values_[i]; }

 private:
  std::optional<std::size_t> position(std::string_view key) const;

  std::vector<std::string> keys_;
  std::vector<CatalogValue> values_;
  // Built once an object grows past a handful of keys (the apps map can hold many thousands).
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

struct CatalogPointer {
  std::uint32_t value = 0;
  bool operator==(const CatalogPointer&) const = default;
};
struct CatalogColor {
  std::array<std::uint8_t, 4> bytes{};
  bool operator==(const CatalogColor&) const = default;
};

struct CatalogValue {
  std::variant<CatalogObject, std::string, std::int32_t, float, CatalogPointer, CatalogColor,
               std::uint64_t>
      value;

  const CatalogObject* object() const { return std::get_if<CatalogObject>(&value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
};

struct CatalogPair {
  std::string key;  // "appinfo_universe_" and the universe number
  CatalogValue value;  // an object: app id in decimal to the app's object
};

inline constexpr std::uint32_t kAppinfoMagic28 = 0x07564428;
inline constexpr std::uint32_t kAppinfoMagic29 = 0x07564429;

// Objects nested deeper than this inside one app's data are refused.
inline constexpr int kMaxCatalogDepth = 64;

// Parses the whole catalog. The error names what was being read.
std::expected<CatalogPair, std::string> parse_appinfo(std::string_view bytes);

// The same checks over every entry, but only the apps in `only` (ascending ids) get values
// built; the others are checked and dropped, so a large catalog costs little memory.
std::expected<CatalogPair, std::string> parse_appinfo(std::string_view bytes,
                                                      std::span<const std::uint32_t> only);

}  // namespace oxle::steam
