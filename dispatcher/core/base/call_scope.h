// The host may call back into the module from inside any call that the module makes, and remove a pipe, a resource
// or a whole task there. So nothing that a caller up the stack may hold is freed on the spot: it leaves its
// containers, is marked, and is retired. Its memory stays valid until the outermost call into the module returns.
//
// Code that walks a list and calls the host skips what `has_left()`. No list is read again in a later call.
#pragma once

#include <memory>

namespace rangeherd {

// Stands at every entry into the module that can lead to a removal.
class call_scope {
public:
    call_scope();
    call_scope(const call_scope&) = delete;
    call_scope& operator=(const call_scope&) = delete;
    ~call_scope();

    // Keeps an owning pointer until the outermost scope ends.
    template <class Owner>
    static void retire(Owner owner) {
        if (owner) keep(std::make_shared<Owner>(std::move(owner)));
    }

private:
    static void keep(std::shared_ptr<void> owner);
};

} // namespace rangeherd
