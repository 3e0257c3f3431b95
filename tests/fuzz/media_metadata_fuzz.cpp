// The audio-tag reader over any bytes: media folders hold files from anywhere. The first byte
// picks the format the file's extension would name; the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/cover.h"
#include "media/tag_reader.h"

namespace {
constexpr std::string_view kExtensions[] = {"mp3", "m4a", "aac", "ogg",
                                            "oga", "wav", "flac", "opus"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
  const int fd = ::memfd_create("audio", MFD_CLOEXEC);
  if (fd < 0) return 0;
  oxle::platform::UniqueFd file(fd);
  for (std::size_t done = 1; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) return 0;
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) return 0;
  auto tags = oxle::media::read_audio_file(std::move(file), extension);
  if (tags && tags->cover) (void)oxle::media::cover_data_url(*tags->cover);
  return 0;
}
