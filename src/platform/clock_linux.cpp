/*
 * Reads the system's real-time clock, unless another clock has been put in its place through a
 * shared atomic pointer.
 */
#include <time.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/system_error.h"

namespace oxle::platform {
namespace {

class LinuxClock : public Clock {
 public:
  std::expected<UnixNanos, std::string> unix_nanos() override {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
      return std::unexpected(last_system_error_text());
    if (now.tv_sec < 0)
      return std::unexpected(std::string("The system clock is set before 1970-01-01"));
    // The seconds are widened before multiplying, so the product is computed in 128 bits: 2 s and
    // 5 ns give 2000000005.
    return static_cast<UnixNanos>(now.tv_sec) * 1'000'000'000u +
           static_cast<UnixNanos>(now.tv_nsec);
  }
};

// Not owned: a clock set here must outlive its use.
std::atomic<Clock*> g_override{nullptr};

}  // namespace

Clock& system_clock() {
  static LinuxClock clock;
  if (Clock* c = g_override.load()) return *c;
  return clock;
}

void set_clock(Clock* clock) { g_override.store(clock); }

}  // namespace oxle::platform
