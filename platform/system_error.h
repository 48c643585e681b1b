#pragma once

#include <rangeherd/types.h>

namespace rangeherd::platform {

// The system's number for the failure of the platform call that has just returned.
u32 last_error();

} // namespace rangeherd::platform
