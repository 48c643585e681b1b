// The allocator library behind the module's operator new and delete.
#pragma once

#include <cstddef>

extern "C" {

// A block of `size` bytes, or null.
void* ulma_gt(std::size_t size);

// Frees a block.
void ulma_gv(void* block);

// The usable size of a block.
std::size_t ulma_ms(void* block);
}
