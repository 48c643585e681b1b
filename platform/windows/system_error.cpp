#include "platform/system_error.h"

#include <windows.h>

namespace rangeherd::platform {

u32 last_error() { return GetLastError(); }

} // namespace rangeherd::platform
