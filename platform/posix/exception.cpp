#include "platform/exception.h"

#include <rangeherd/broken_invariant.h>

namespace rangeherd::platform {

void raise_broken_invariant(const char* message) { throw broken_invariant(message); }

} // namespace rangeherd::platform
