#include "steam_formats/appinfo.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "steam_formats/text.h"

namespace oxle::steam {

namespace {
constexpr std::size_t kIndexFrom = 16;
}

std::optional<std::size_t> CatalogObject::position(std::string_view key) const {
  if (!index_.empty()) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return i;
  return std::nullopt;
}

const CatalogValue* CatalogObject::find(std::string_view key) const {
  const auto at = position(key);
  return at ? &values_[*at] : nullptr;
}

void CatalogObject::insert(std::string key, CatalogValue value) {
  if (const auto at = position(key)) {
    values_[*at] = std::move(value);
    return;
  }
  keys_.push_back(std::move(key));
  values_.push_back(std::move(value));
  if (!index_.empty()) {
    index_.emplace(keys_.back(), keys_.size() - 1);
  } else if (keys_.size() > kIndexFrom) {
    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(keys_[i], i);
  }
}

namespace {

struct Nothing {};

// Static texts, so that the checking pass allocates nothing until it fails.
using Failure = const char*;

class Reader {
 public:
  Reader(std::string_view bytes, std::span<const std::uint32_t> only, bool filtered)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())),
        size_(bytes.size()),
        only_(only),
        filtered_(filtered) {}

  std::expected<CatalogPair, std::string> run() {
    if (size_ < 16) return std::unexpected(std::string("reading appinfo header"));
    const std::uint32_t magic = u32_at(0);
    if (magic == kAppinfoMagic28) {
      v29_ = false;
    } else if (magic == kAppinfoMagic29) {
      v29_ = true;
    } else {
      return std::unexpected(std::string("unknown magic"));
    }
    const std::uint32_t universe = u32_at(4);
    std::size_t entries = 8;
    std::size_t area_end = size_;
    if (v29_) {
      const std::uint64_t table = u64_at(8);
      if (table >= size_) return std::unexpected(std::string("reading string table"));
      if (Failure f = string_table(static_cast<std::size_t>(table)))
        return std::unexpected(std::string(f));
      entries = 16;
      area_end = static_cast<std::size_t>(table);
    }
    CatalogObject apps;
    if (Failure f = entry_loop(entries, area_end, apps)) return std::unexpected(std::string(f));
    return CatalogPair{"appinfo_universe_" + std::to_string(universe), CatalogValue{std::move(apps)}};
  }

 private:
  std::uint32_t u32_at(std::size_t at) const {
    std::uint32_t v;
    std::memcpy(&v, p_ + at, 4);
    return v;  // the catalog is little-endian, as is every machine this runs on
  }
  std::uint64_t u64_at(std::size_t at) const {
    std::uint64_t v;
    std::memcpy(&v, p_ + at, 8);
    return v;
  }

  Failure string_table(std::size_t at) {
    if (size_ - at < 4) return "reading u32";
    const std::uint32_t count = u32_at(at);
    at += 4;
    // Each string takes at least one byte, so a count past the bytes left fails below; capping
    // the reservation keeps a hostile count from allocating.
    table_.reserve(std::min<std::size_t>(count, size_ - at));
    for (std::uint32_t i = 0; i < count; ++i) {
      if (at >= size_) return "reading string table entry";
      const void* nul = std::memchr(p_ + at, 0, size_ - at);
      if (!nul) return "reading null-terminated string";
      const std::size_t end = static_cast<const unsigned char*>(nul) - p_;
      table_.push_back(lossy_utf8(bytes(at, end)));
      at = end + 1;
    }
    return nullptr;
  }

  std::string_view bytes(std::size_t from, std::size_t to) const {
    return {reinterpret_cast<const char*>(p_ + from), to - from};
  }

  bool wanted(std::uint32_t id) const {
    return !filtered_ || std::binary_search(only_.begin(), only_.end(), id);
  }

  Failure entry_loop(std::size_t pos, std::size_t area_end, CatalogObject& apps) {
    while (pos < area_end) {
      // The zero app id that ends the entries may be the last thing in the file.
      if (size_ - pos < 4) return "reading app entry header";
      const std::uint32_t id = u32_at(pos);
      if (id == 0) return nullptr;
      if (size_ - pos - 4 < 64) return "reading app entry header";
      const std::uint32_t entry_size = u32_at(pos + 4);
      if (entry_size < 60 || size_ - pos - 8 < entry_size) return "reading VDF data";
      const std::size_t data = pos + 68;
      const std::size_t end = pos + 8 + entry_size;
      std::size_t at = data;
      if (wanted(id)) {
        CatalogObject app;
        if (Failure f = object<true>(at, end, 1, &app)) return f;
        apps.insert(std::to_string(id), CatalogValue{std::move(app)});
      } else {
        if (Failure f = object<false>(at, end, 1, nullptr)) return f;
      }
      pos = end;
    }
    return nullptr;
  }

  // The content of one object from `at` up to its end marker or `end`. With Build false every
  // rule is checked but nothing is kept.
  template <bool Build>
  Failure object(std::size_t& at, std::size_t end, int depth, CatalogObject* out) {
    while (at < end) {
      const unsigned char type = p_[at++];
      if (type == 8) return nullptr;
      if (type > 8) return "unknown type";
      std::string_view key_bytes;
      std::uint32_t key_index = 0;
      if (v29_) {
        if (end - at < 4) return "reading u32";
        key_index = u32_at(at);
        at += 4;
        if (key_index >= table_.size()) return "invalid string index";
      } else {
        const void* nul = std::memchr(p_ + at, 0, end - at);
        if (!nul) return "reading null-terminated string";
        const std::size_t stop = static_cast<const unsigned char*>(nul) - p_;
        if constexpr (Build) key_bytes = bytes(at, stop);
        at = stop + 1;
      }
      [[maybe_unused]] std::conditional_t<Build, CatalogValue, Nothing> value;
      switch (type) {
        case 0: {
          if (depth >= kMaxCatalogDepth) return "objects nested too deeply";
          if constexpr (Build) {
            CatalogObject child;
            if (Failure f = object<true>(at, end, depth + 1, &child)) return f;
            value.value = std::move(child);
          } else {
            if (Failure f = object<false>(at, end, depth + 1, nullptr)) return f;
          }
          break;
        }
        case 1: {
          const void* nul = std::memchr(p_ + at, 0, end - at);
          if (!nul) return "reading null-terminated string";
          const std::size_t stop = static_cast<const unsigned char*>(nul) - p_;
          if constexpr (Build) value.value = lossy_utf8(bytes(at, stop));
          at = stop + 1;
          break;
        }
        case 2:
          if (end - at < 4) return "reading int32";
          if constexpr (Build) value.value = static_cast<std::int32_t>(u32_at(at));
          at += 4;
          break;
        case 3:
          if (end - at < 4) return "reading float";
          if constexpr (Build) {
            float f;
            std::memcpy(&f, p_ + at, 4);
            value.value = f;
          }
          at += 4;
          break;
        case 4:
          if (end - at < 4) return "reading u32";
          if constexpr (Build) value.value = CatalogPointer{u32_at(at)};
          at += 4;
          break;
        case 5: {
          std::size_t units = 0;
          for (;;) {
            if (end - at < 2 * units + 2) return "reading null-terminated wide string";
            if (p_[at + 2 * units] == 0 && p_[at + 2 * units + 1] == 0) break;
            ++units;
          }
          if constexpr (Build) value.value = lossy_utf16le(p_ + at, units);
          at += 2 * units + 2;
          break;
        }
        case 6:
          if (end - at < 4) return "reading color";
          if constexpr (Build) {
            CatalogColor c;
            std::memcpy(c.bytes.data(), p_ + at, 4);
            value.value = c;
          }
          at += 4;
          break;
        case 7:
          if (end - at < 8) return "reading uint64";
          if constexpr (Build) value.value = u64_at(at);
          at += 8;
          break;
      }
      if constexpr (Build) {
        out->insert(v29_ ? table_[key_index] : lossy_utf8(key_bytes), std::move(value));
      }
    }
    return nullptr;
  }

  const unsigned char* p_;
  std::size_t size_;
  std::span<const std::uint32_t> only_;
  bool filtered_;
  bool v29_ = false;
  std::vector<std::string> table_;
};

}  // namespace

std::expected<CatalogPair, std::string> parse_appinfo(std::string_view bytes) {
  return Reader(bytes, {}, false).run();
}

std::expected<CatalogPair, std::string> parse_appinfo(std::string_view bytes,
                                                      std::span<const std::uint32_t> only) {
  return Reader(bytes, only, true).run();
}

}  // namespace oxle::steam
