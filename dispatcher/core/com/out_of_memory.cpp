#include "dispatcher/core/com/out_of_memory.h"

#include "dispatcher/core/base/log.h"

namespace rangeherd {

HRESULT out_of_memory() noexcept {
    try {
        LOG_ERROR(logs::utility, "a call ends with E_OUTOFMEMORY: an allocation failed");
    } catch (const std::exception&) { // the log needs memory too
    }
    return E_OUTOFMEMORY;
}

} // namespace rangeherd
