#pragma once

#include <rangeherd/types.h>

#include <stdexcept>

namespace rangeherd {

// What a broken invariant throws on Linux. On Windows the module raises a non-continuable structured
// exception of the same code, with the address of the message as its one argument.
struct broken_invariant : std::logic_error {
    static constexpr u32 code = 0xE0008001;

    using std::logic_error::logic_error;
};

} // namespace rangeherd
