#include "platform/clock.h"

#include "platform/posix/clock_ids.h"

namespace rangeherd::platform {
namespace {

timespec read_clock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

int milliseconds_of(const timespec& time) { return static_cast<int>(time.tv_nsec / 1'000'000); }

} // namespace

u32 tick_count() {
    const timespec now = read_clock(tick_clock);
    return static_cast<u32>(now.tv_sec * 1000 + milliseconds_of(now));
}

i64 time_of_day() { return read_clock(wall_clock).tv_sec; }

calendar_time local_time() {
    const timespec now = read_clock(wall_clock);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
            local.tm_min,         local.tm_sec,     milliseconds_of(now)};
}

} // namespace rangeherd::platform
