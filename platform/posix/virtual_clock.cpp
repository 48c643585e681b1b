#include "platform/virtual_clock.h"

#include "platform/posix/clock_ids.h"

#include <dlfcn.h>
#include <optional>

namespace rangeherd::platform {
namespace {

struct readings {
    timespec tick;
    timespec wall;
};

std::optional<readings> stopped_at;

timespec from_milliseconds(i64 ms) { return {ms / 1000, ms % 1000 * 1'000'000}; }

} // namespace

void set_virtual_time(u32 tick, i64 ms_since_1970) {
    stopped_at = readings{from_milliseconds(tick), from_milliseconds(ms_since_1970)};
}

void use_real_time() { stopped_at.reset(); }

} // namespace rangeherd::platform

// The dynamic linker prefers the program's definition to the C library's, also for modules loaded later.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" [[gnu::visibility("default")]] int clock_gettime(clockid_t clock, timespec* out) noexcept {
    using namespace rangeherd::platform;
    if ((clock == tick_clock || clock == wall_clock) && stopped_at) {
        *out = clock == tick_clock ? stopped_at->tick : stopped_at->wall;
        return 0;
    }
    static const auto real = reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real(clock, out);
}
