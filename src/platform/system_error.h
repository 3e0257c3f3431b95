// The system's error text: the operating system's message followed by the error number in
// parentheses, "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace oxle::platform {

std::string system_error_text(int error_number);
// The text for the current errno.
std::string last_system_error_text();

// The text of a failed file replacement: the message followed by an HRESULT-style code,
// "No such file or directory (0x80070002)". The errno is mapped to the matching Windows error
// (ENOENT to 2, EACCES to 5, ...) wrapped as 0x8007XXXX; an errno without a counterpart becomes
// the generic failure 0x80004005.
std::string replace_error_text(int error_number);

}  // namespace oxle::platform
