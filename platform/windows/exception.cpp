#include "platform/exception.h"

#include <rangeherd/broken_invariant.h>

#include <windows.h>

#include <cstdlib>

namespace rangeherd::platform {

void raise_broken_invariant(const char* message) {
    const auto argument = reinterpret_cast<ULONG_PTR>(message);
    RaiseException(broken_invariant::code, EXCEPTION_NONCONTINUABLE, 1, &argument);
    // A vectored handler can resume even a non-continuable exception.
    std::abort();
}

} // namespace rangeherd::platform
