// The module's allocation operators. They are private to it, and linked into nothing else.
#include "dispatcher/core/base/assert.h"
#include "platform/ulma/ulma.h"

#include <algorithm>
#include <new>

void* operator new(std::size_t size) {
    if (size == 0) rangeherd::alloc_assert("size > 0", __FILE__, __LINE__);
    void* block = ulma_gt(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

// Nothing may be thrown from here, so on Linux a null pointer ends the process with the message.
void operator delete(void* p) noexcept {
    if (p == nullptr) rangeherd::alloc_assert("p != NULL", __FILE__, __LINE__);
    ulma_gv(p);
}

// The standard library passes 0 and null to these two forms, for the buffer of an empty sort.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ulma_gt(std::max<std::size_t>(size, 1)); }

void operator delete(void* p, std::size_t) noexcept {
    if (p != nullptr) ulma_gv(p);
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t size) noexcept { operator delete(p, size); }
