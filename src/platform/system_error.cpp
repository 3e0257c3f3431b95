#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace oxle::platform {

std::string system_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace oxle::platform
