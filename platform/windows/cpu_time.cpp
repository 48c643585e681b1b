#include "platform/cpu_time.h"

#include <windows.h>

namespace rangeherd::platform {

// Windows counts a thread's time in steps of some 15 ms, far longer than a call into the module. As the module never
// waits, the performance counter is the closer measure.
std::chrono::nanoseconds thread_cpu_time() {
    static const double counts_per_second = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const std::chrono::duration<double> seconds(static_cast<double>(count.QuadPart) / counts_per_second);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(seconds);
}

} // namespace rangeherd::platform
