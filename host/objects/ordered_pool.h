#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

namespace rangeherd::host {

// Objects at ascending addresses. The module walks resources and pipes in address order, so with the
// heap's addresses no run would be like the last.
template <class T>
class ordered_pool {
public:
    explicit ordered_pool(std::size_t capacity) : _capacity(capacity), _slots(std::allocator<T>().allocate(capacity)) {}
    ordered_pool(const ordered_pool&) = delete;
    ordered_pool& operator=(const ordered_pool&) = delete;
    ~ordered_pool() {
        std::destroy_n(_slots, _size);
        std::allocator<T>().deallocate(_slots, _capacity);
    }

    template <class... Arguments>
    T& make(Arguments&&... arguments) {
        T* slot = _size < _capacity ? _slots + _size++ : vacate();
        return *std::construct_at(slot, std::forward<Arguments>(arguments)...);
    }

    std::span<T> all() const { return {_slots, _size}; }

private:
    // Once the pool is full, objects that nobody uses any more make room in turn.
    T* vacate() {
        for (std::size_t tried = 0; tried < _capacity; ++tried) {
            T* slot = _slots + _next_to_vacate++ % _capacity;
            if (!slot->is_spent()) continue;
            std::destroy_at(slot);
            return slot;
        }
        throw std::length_error("more sources or pipes at once than the engine has room for");
    }

    std::size_t _capacity;
    T* _slots;
    std::size_t _size = 0;
    std::size_t _next_to_vacate = 0;
};

} // namespace rangeherd::host
