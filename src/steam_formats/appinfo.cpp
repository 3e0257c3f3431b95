/*
 * Turns the binary catalog into nested CatalogObjects in one forward pass. Reader::run picks the
 * layout from the magic number and, for the newer one, loads the string table first, because keys
 * inside the entries are indexes into it. entry_loop then walks the entries, building wanted apps
 * with object() and checking the others with skip(). Those two walkers must accept and refuse the
 * same input, so a rule changed in one has to change in the other. The table holds views into the
 * caller's bytes, which must outlive the Reader.
 */
#include "steam_formats/appinfo.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "steam_formats/text.h"
#include "storage/text.h"

namespace oxle::steam {

namespace {
// Up to 16 keys are searched one by one; the 17th new key builds the hash index.
constexpr std::size_t kIndexFrom = 16;
}

// Once index_ has entries it covers every key, so a miss there is final and the linear scan is not
// tried.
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

// The pointer goes into values_, so a later insert may move the value and leave it dangling.
const CatalogValue* CatalogObject::find(std::string_view key) const {
  const auto at = position(key);
  return at ? &values_[*at] : nullptr;
}

// keys_ and values_ grow together, so one position serves both. A present key keeps its place and
// takes the new value, which leaves index_ correct as it is.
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
    // Indexes all 17 keys at once, the one just added included; later inserts add their own.
    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(keys_[i], i);
  }
}

namespace {

// Static texts, so that the checking pass allocates nothing until it fails.
using Failure = const char*;

class Reader {
 public:
  // `filtered` is separate from `only` because an empty list has two meanings: no app is kept when
  // filtering, every app when not.
  Reader(std::string_view bytes, std::span<const std::uint32_t> only, bool filtered)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())),
        size_(bytes.size()),
        only_(only),
        filtered_(filtered) {}

  std::expected<CatalogPair, std::string> run() {
    // Sixteen bytes cover the longer of the two headers, so the fixed reads below need no checks
    // of their own.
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
    // Entries follow the magic and universe at byte 8. The newer layout puts an 8-byte table
    // offset in between, so there they start at 16 and stop where the table begins.
    std::size_t entries = 8;
    std::size_t area_end = size_;
    if (v29_) {
      const std::uint64_t table = u64_at(8);
      // Checked while still 64 bits wide, and before string_table subtracts it from size_, which
      // would otherwise wrap.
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
  // memcpy because the numbers may lie at unaligned offsets. There is no bounds check here:
  // callers make sure the bytes exist first.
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
      const unsigned char* nul = find_nul(p_ + at, p_ + size_);
      if (!nul) return "reading null-terminated string";
      const std::size_t end = nul - p_;
      table_.push_back(bytes(at, end));
      at = end + 1;
    }
    return nullptr;
  }

  std::string_view bytes(std::size_t from, std::size_t to) const {
    return {reinterpret_cast<const char*>(p_ + from), to - from};
  }

  // The binary search needs `only` in ascending order; an unsorted list would silently drop apps.
  bool wanted(std::uint32_t id) const {
    return !filtered_ || std::binary_search(only_.begin(), only_.end(), id);
  }

  // An entry is a 4-byte id, a 4-byte size, 60 further bytes and then the object, with the size
  // counting everything after itself. An entry at 16 with size 100 has its object at 84 and ends
  // at 124.
  Failure entry_loop(std::size_t pos, std::size_t area_end, CatalogObject& apps) {
    while (pos < area_end) {
      // The zero app id that ends the entries may be the last thing in the file.
      if (size_ - pos < 4) return "reading app entry header";
      const std::uint32_t id = u32_at(pos);
      if (id == 0) return nullptr;
      // The 64 bytes are the size field and the 60 that follow it. Passing this also keeps the
      // subtraction in the next test from wrapping.
      if (size_ - pos - 4 < 64) return "reading app entry header";
      const std::uint32_t entry_size = u32_at(pos + 4);
      if (entry_size < 60 || size_ - pos - 8 < entry_size) return "reading VDF data";
      const std::size_t data = pos + 68;
      const std::size_t end = pos + 8 + entry_size;
      std::size_t at = data;
      if (wanted(id)) {
        CatalogObject app;
        if (Failure f = object(at, end, 1, &app)) return f;
        // An id that occurs twice keeps its first position and takes the later object.
        apps.insert(std::to_string(id), CatalogValue{std::move(app)});
      } else {
        if (Failure f = skip(at, end)) return f;
      }
      // Advances by the stated size, so bytes left between an object's end marker and the entry's
      // end are ignored.
      pos = end;
    }
    return nullptr;
  }

  // The first NUL byte in [p, end), or nullptr. Sixteen bytes at a time: most texts are short,
  // where a call of memchr costs more than the scan.
  static const unsigned char* find_nul(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Loads a block only while 16 bytes remain, so it does not read past `end`; the byte loop
    // below takes the rest.
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
      // Bit i of the mask stands for byte i, so the lowest set bit is the first NUL: zeros at
      // bytes 3 and 9 give 0x208, and the count of trailing zeros is 3.
      if (mask) return p + __builtin_ctz(mask);
      p += 16;
    }
#endif
    for (; p < end; ++p)
      if (*p == 0) return p;
    return nullptr;
  }

  // Checks the content of an app's object by the same rules as object() but keeps nothing, so it
  // needs no recursion: nesting is a counter.
  Failure skip(std::size_t from, std::size_t to) const {
    return v29_ ? skip_in<true>(from, to) : skip_in<false>(from, to);
  }

  // The layout is a template argument, so the loop does not test v29_ again for every key.
  template <bool V29>
  Failure skip_in(std::size_t from, std::size_t to) const {
    const unsigned char* p = p_ + from;
    const unsigned char* const end = p_ + to;
    const std::size_t strings = table_.size();
    // Starts at 1 to match the depth entry_loop gives object(), so both refuse the same nesting.
    // The marker that brings it to 0 closes the app's own object.
    int depth = 1;
    while (p < end) {
      const unsigned type = *p++;
      if (type == 8) {
        if (--depth == 0) return nullptr;
        continue;
      }
      if (type > 8) return "unknown type";
      if constexpr (V29) {
        if (end - p < 4) return "reading u32";
        std::uint32_t index;
        std::memcpy(&index, p, 4);
        p += 4;
        if (index >= strings) return "invalid string index";
      } else {
        const unsigned char* nul = find_nul(p, end);
        if (!nul) return "reading null-terminated string";
        p = nul + 1;
      }
      // Texts and objects make up most of a catalog: test for them first.
      if (type == 1) {
        const unsigned char* nul = find_nul(p, end);
        if (!nul) return "reading null-terminated string";
        p = nul + 1;
      } else if (type == 0) {
        if (depth >= kMaxCatalogDepth) return "objects nested too deeply";
        ++depth;
      } else if (type == 5) {
        // Steps by whole units, because a zero pair may straddle two of them: 41 00 00 42 has
        // zeros in the middle but contains no terminator.
        for (;;) {
          if (end - p < 2) return "reading null-terminated wide string";
          const bool zero = p[0] == 0 && p[1] == 0;
          p += 2;
          if (zero) break;
        }
      } else {
        // Types 2, 3, 4 and 6 take four bytes, type 7 eight.
        const std::ptrdiff_t size = type == 7 ? 8 : 4;
        if (end - p < size) return kShortFixed[type];
        p += size;
      }
    }
    // Running out of bytes without an end marker is accepted, as in object().
    return nullptr;
  }

  // Indexed by type; the null slots belong to types 0, 1 and 5, which skip_in handles in earlier
  // branches.
  static constexpr const char* kShortFixed[8] = {
      nullptr,       nullptr, "reading int32", "reading float", "reading u32", nullptr,
      "reading color", "reading uint64"};

  // The content of one object from `at` up to its end marker or `end`, kept in `out`.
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
        key_bytes = bytes(at, stop);
        at = stop + 1;
      }
      CatalogValue value;
      switch (type) {
        case 0: {
          if (depth >= kMaxCatalogDepth) return "objects nested too deeply";
          CatalogObject child;
          // `at` is passed by reference, so the parent continues just after the child's end
          // marker.
          if (Failure f = object(at, end, depth + 1, &child)) return f;
          value.value = std::move(child);
          break;
        }
        case 1: {
          const void* nul = std::memchr(p_ + at, 0, end - at);
          if (!nul) return "reading null-terminated string";
          const std::size_t stop = static_cast<const unsigned char*>(nul) - p_;
          value.value = storage::lossy_utf8(bytes(at, stop));
          at = stop + 1;
          break;
        }
        case 2:
          if (end - at < 4) return "reading int32";
          value.value = static_cast<std::int32_t>(u32_at(at));
          at += 4;
          break;
        case 3:
          if (end - at < 4) return "reading float";
          {
            float f;
            std::memcpy(&f, p_ + at, 4);
            value.value = f;
          }
          at += 4;
          break;
        case 4:
          if (end - at < 4) return "reading u32";
          value.value = CatalogPointer{u32_at(at)};
          at += 4;
          break;
        case 5: {
          std::size_t units = 0;
          for (;;) {
            // `units` counts the units before the terminator; the test asks for room for those and
            // the one about to be read.
            if (end - at < 2 * units + 2) return "reading null-terminated wide string";
            if (p_[at + 2 * units] == 0 && p_[at + 2 * units + 1] == 0) break;
            ++units;
          }
          value.value = lossy_utf16le(p_ + at, units);
          at += 2 * units + 2;
          break;
        }
        case 6:
          if (end - at < 4) return "reading color";
          {
            CatalogColor c;
            std::memcpy(c.bytes.data(), p_ + at, 4);
            value.value = c;
          }
          at += 4;
          break;
        case 7:
          if (end - at < 8) return "reading uint64";
          value.value = u64_at(at);
          at += 8;
          break;
      }
      // Reached after the value was read in full, so a failed value leaves no key behind. A
      // repeated key takes the later value.
      out->insert(storage::lossy_utf8(v29_ ? table_[key_index] : key_bytes), std::move(value));
    }
    return nullptr;
  }

  const unsigned char* p_;
  std::size_t size_;
  std::span<const std::uint32_t> only_;
  bool filtered_;
  // Set by run() before the walkers use it.
  bool v29_ = false;
  // The strings' bytes; each is decoded where a kept key uses it, so the many keys of apps that
  // are not kept cost no decoding.
  std::vector<std::string_view> table_;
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
