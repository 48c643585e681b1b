// Blocks cross into the shared C++ library and back, so this must stay plain malloc and free.
#include "platform/ulma/ulma.h"

#include <cstdlib>
#include <malloc.h>

void* ulma_gt(std::size_t size) { return std::malloc(size); }

void ulma_gv(void* block) { std::free(block); }

std::size_t ulma_ms(void* block) {
#ifdef _WIN32
    return _msize(block);
#else
    return malloc_usable_size(block);
#endif
}
