// The unpacking of an update package (a gzip tar, after its signature was checked) must take
// any bytes without crashing and never write outside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "updates/package_install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path base = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "oxle-fuzz-unpack-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(std::filesystem::canonical(pattern));
  }();
  const auto target = base / "unpacked";
  std::error_code ec;
  std::filesystem::remove_all(target, ec);
  std::filesystem::create_directory(target, ec);
  // Small limits keep a decompression bomb from filling the disk.
  oxle::updates::UnpackLimits limits{.max_bytes = 8u << 20, .max_entries = 256};
  (void)oxle::updates::unpack_package(std::span(data, size), target, limits);
  // Nothing may appear beside the folder.
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
    (void)e;
    ++entries;
  }
  if (entries != 1) std::abort();
  return 0;
}
