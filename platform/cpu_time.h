// For hosts and tests, never for the module.
#pragma once

#include <chrono>

namespace rangeherd::platform {

// A clock for timing calls: the processor time of the calling thread, or the closest that the system has.
// The virtual clock has no effect on it.
std::chrono::nanoseconds thread_cpu_time();

} // namespace rangeherd::platform
