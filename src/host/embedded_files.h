// The user-interface files compiled into the program.
//
// A build step (tools/embed_files) Brotli-compresses every file of the UI build into a generated
// table. Lookup is a two-level perfect hash: the first hash picks a bucket, the bucket's seed gives
// the second hash, which lands on the one slot that can hold the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::host {

struct EmbeddedFile {
  std::string_view path;  // URL path, "/index.html"
  std::string_view mime;  // MIME type with charset for text
  const unsigned char* data;
  std::size_t size;           // compressed size
  std::size_t original_size;  // decompressed size
};

struct EmbeddedTable {
  const EmbeddedFile* slots;  // one slot per file; `slot_count` entries
  std::size_t slot_count;
  const std::uint32_t* seeds;  // one seed per bucket
  std::size_t bucket_count;
};

// FNV-1a over the bytes of `key`, started from `seed`. Shared by the generator and the lookup.
constexpr std::uint32_t embedded_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ (seed * 16777619u);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h ^= h >> 15;
  h *= 0x2c1b3c6dU;
  h ^= h >> 12;
  return h;
}

// The entry for exactly `path`, or nullptr.
const EmbeddedFile* find_embedded(const EmbeddedTable& table, std::string_view path);

// The decompressed bytes of `file`, or nothing when its data is damaged.
std::optional<std::string> decompress_embedded(const EmbeddedFile& file);

// The table of the UI build, generated at build time.
extern const EmbeddedTable kUiFiles;

}  // namespace oxle::host
