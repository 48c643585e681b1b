#include "platform/system_error.h"

#include <cerrno>

namespace rangeherd::platform {

u32 last_error() { return static_cast<u32>(errno); }

} // namespace rangeherd::platform
