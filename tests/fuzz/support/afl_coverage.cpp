// Edge coverage for AFL++ from g++'s own instrumentation.
//
// AFL++'s GCC plug-in (afl-g++-fast) refuses to load into a compiler whose build differs from
// the one it was built against, which is the case for Debian's point releases of g++ 12. So the
// fuzz build compiles with -fsanitize-coverage=trace-pc, which calls the function below at every
// basic block, and this file turns those calls into AFL's edge map: the block's address hashed,
// combined with the previous block's, counted through AFL++'s own runtime (afl-compiler-rt.o),
// which also brings the fork server and the persistent loop of libAFLDriver.a.
#include <cstdint>

extern "C" {
void __sanitizer_cov_trace_pc_guard_init(std::uint32_t* start, std::uint32_t* stop);
void __sanitizer_cov_trace_pc_guard(std::uint32_t* guard);
}

namespace {

constexpr std::uint32_t kSlots = 1u << 16;
std::uint32_t g_slots[kSlots];
thread_local std::uint32_t g_previous;

// Before any other constructor, so the runtime knows the size of the map before it starts.
__attribute__((constructor(101), no_sanitize_coverage, no_sanitize("address", "undefined"))) void
register_slots() {
  __sanitizer_cov_trace_pc_guard_init(g_slots, g_slots + kSlots);
}

}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const auto block = static_cast<std::uint32_t>((pc * 0x9E3779B97F4A7C15ull) >> 48);
  __sanitizer_cov_trace_pc_guard(&g_slots[(block ^ g_previous) & (kSlots - 1)]);
  g_previous = block >> 1;
}
