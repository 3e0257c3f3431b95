/*
 * Finds a compiled-in file by its URL path and unpacks it, as two separate steps, so that a lookup
 * costs no decompression.
 */
#include "host/embedded_files.h"

#include <brotli/decode.h>

namespace oxle::host {

const EmbeddedFile* find_embedded(const EmbeddedTable& table, std::string_view path) {
  // An empty table would otherwise mean a modulo by zero.
  if (table.slot_count == 0 || table.bucket_count == 0) return nullptr;
  const std::uint32_t bucket = embedded_hash(path, 0) % table.bucket_count;
  const std::uint32_t slot = embedded_hash(path, table.seeds[bucket]) % table.slot_count;
  const EmbeddedFile& entry = table.slots[slot];
  // An unknown path also hashes to some slot, so the stored path must be compared.
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::string> decompress_embedded(const EmbeddedFile& file) {
  std::string out(file.original_size, '\0');
  std::size_t out_size = out.size();
  // `out_size` goes in as the buffer's capacity and comes back as the bytes written.
  if (BrotliDecoderDecompress(file.size, file.data, &out_size,
                              reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != file.original_size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace oxle::host
