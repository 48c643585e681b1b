#pragma once

#include <utility>

namespace rangeherd {

// Runs a function when the scope is left, by whatever way.
template <class Function>
class on_scope_exit {
public:
    explicit on_scope_exit(Function function) : _function(std::move(function)) {}
    on_scope_exit(const on_scope_exit&) = delete;
    on_scope_exit& operator=(const on_scope_exit&) = delete;
    ~on_scope_exit() { _function(); }

private:
    Function _function;
};

// Raises a flag until the scope is left, and then gives it back the value it had: a nested scope leaves it raised.
inline auto raise_for_scope(bool& flag) {
    return on_scope_exit([&flag, was = std::exchange(flag, true)] { flag = was; });
}

} // namespace rangeherd
