// The wall clock, as nanoseconds since the Unix epoch.
#pragma once

#include <expected>
#include <string>

namespace oxle::platform {

using UnixNanos = unsigned __int128;

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds times 10^9 plus the sub-second nanoseconds; an error for a clock before 1970.
  virtual std::expected<UnixNanos, std::string> unix_nanos() = 0;
};

// The clock in use: the system's unless a test has put its own in place.
Clock& system_clock();
void set_clock(Clock* clock);  // nullptr restores the system clock

}  // namespace oxle::platform
