#include "dispatcher/core/base/assert.h"

// Exported so that whoever asks this module for the size of a block is found out.
extern "C" std::size_t _msize(void* /*block*/) {
    rangeherd::alloc_assert("_msize calls must debug", __FILE__, __LINE__);
}
