#pragma once

#include <memory>

namespace rangeherd::platform {

// A lock that its holder may take again. Works with std::scoped_lock.
class critical_section {
public:
    critical_section();
    ~critical_section();

    void lock();
    void unlock();

private:
    struct native;
    std::unique_ptr<native> _native;
};

} // namespace rangeherd::platform
