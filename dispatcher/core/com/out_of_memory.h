// The edge of a host call into the module. Each method that allocates ends in
//     catch (const std::bad_alloc&) { return out_of_memory(); }
// and nothing else is caught there, so that a broken invariant still reaches the host.
#pragma once

#include <rangeherd/com.h>

#include <new>

namespace rangeherd {

// Logs the failure if the log can take it, and answers E_OUTOFMEMORY.
HRESULT out_of_memory() noexcept;

} // namespace rangeherd
