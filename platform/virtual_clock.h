// For hosts and tests, never for the module: stands in for the system's clocks beneath "platform/clock.h",
// in this program and in a module that it has loaded.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd::platform {

// Stops the clocks at these readings until the next call.
void set_virtual_time(u32 tick, i64 ms_since_1970);

void use_real_time();

} // namespace rangeherd::platform
