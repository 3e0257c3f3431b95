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

namespace {

// Windows error codes of the errno values a rename can give.
unsigned windows_error_for(int error_number) {
  switch (error_number) {
    case ENOENT: return 2;        // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;       // ERROR_PATH_NOT_FOUND
    case EMFILE: return 4;        // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EISDIR: return 5;        // ERROR_ACCESS_DENIED
    case EBADF: return 6;         // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;        // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV: return 17;        // ERROR_NOT_SAME_DEVICE
    case EROFS: return 19;        // ERROR_WRITE_PROTECT
    case EBUSY: return 32;        // ERROR_SHARING_VIOLATION
    case EINVAL: return 87;       // ERROR_INVALID_PARAMETER
    case ENOSPC: return 112;      // ERROR_DISK_FULL
    case ENOTEMPTY: return 145;   // ERROR_DIR_NOT_EMPTY
    case EEXIST: return 183;      // ERROR_ALREADY_EXISTS
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EIO: return 1117;        // ERROR_IO_DEVICE
    case ELOOP: return 1921;      // ERROR_CANT_RESOLVE_FILENAME
    case EDQUOT: return 1816;     // ERROR_NOT_ENOUGH_QUOTA
    default: return 0;
  }
}

}  // namespace

std::string replace_error_text(int error_number) {
  char buffer[256];
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  const unsigned code = windows_error_for(error_number);
  const unsigned hresult = code == 0 ? 0x80004005u : (0x80070000u | code);
  return fmt::format("{} (0x{:08X})", message, hresult);
}

}  // namespace oxle::platform
