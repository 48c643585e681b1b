#pragma once

namespace rangeherd::platform {

// Raises the exception that <rangeherd/broken_invariant.h> describes.
[[noreturn]] void raise_broken_invariant(const char* message);

} // namespace rangeherd::platform
