#include "platform/cpu_time.h"

#include "platform/windows/file_time.h"

namespace rangeherd::platform {

std::chrono::nanoseconds thread_cpu_time() {
    FILETIME created{}, ended{}, in_kernel{}, in_program{};
    GetThreadTimes(GetCurrentThread(), &created, &ended, &in_kernel, &in_program);
    return duration_of(in_kernel) + duration_of(in_program);
}

} // namespace rangeherd::platform
