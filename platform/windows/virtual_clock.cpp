#include "platform/virtual_clock.h"

#include "platform/windows/diverted_imports.h"
#include "platform/windows/file_time.h"

#include <optional>

namespace rangeherd::platform {
namespace {

struct readings {
    DWORD tick;
    FILETIME wall;
};

std::optional<readings> stopped_at;

DWORD WINAPI read_tick();
void WINAPI read_wall(FILETIME* out);

const auto read_real_tick = divert_import("GetTickCount", read_tick);
const auto read_real_wall = divert_import("GetSystemTimeAsFileTime", read_wall);

DWORD WINAPI read_tick() { return stopped_at ? stopped_at->tick : read_real_tick(); }

void WINAPI read_wall(FILETIME* out) {
    if (stopped_at)
        *out = stopped_at->wall;
    else
        read_real_wall(out);
}

} // namespace

void set_virtual_time(u32 tick, i64 ms_since_1970) {
    stopped_at = readings{tick, file_time_of(from_1601_to_1970 + std::chrono::milliseconds(ms_since_1970))};
}

void use_real_time() { stopped_at.reset(); }

} // namespace rangeherd::platform
