// Neither the C++ library nor log4cplus reads these two clocks, so a host can replace them for the module alone.
#pragma once

#include <ctime>

namespace rangeherd::platform {

inline constexpr clockid_t tick_clock = CLOCK_BOOTTIME;
inline constexpr clockid_t wall_clock = CLOCK_REALTIME_COARSE;

} // namespace rangeherd::platform
