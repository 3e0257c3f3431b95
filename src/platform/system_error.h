// The system's error text: the operating system's message followed by the error number in
// parentheses, "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace oxle::platform {

std::string system_error_text(int error_number);
// The text for the current errno.
std::string last_system_error_text();

}  // namespace oxle::platform
