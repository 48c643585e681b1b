#pragma once

namespace rangeherd {

// Keeps the module loaded for as long as it lives.
class module_lock {
public:
    module_lock() { acquire(); }
    module_lock(const module_lock&) = delete;
    module_lock& operator=(const module_lock&) = delete;
    ~module_lock() { release(); }

    static void acquire();
    static void release();
    static bool is_held();
};

} // namespace rangeherd
