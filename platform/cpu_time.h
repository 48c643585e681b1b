// For hosts and tests, never for the module.
#pragma once

#include <chrono>

namespace rangeherd::platform {

// The processor time that the calling thread has used. The virtual clock has no effect on it.
std::chrono::nanoseconds thread_cpu_time();

} // namespace rangeherd::platform
