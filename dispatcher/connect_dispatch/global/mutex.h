#pragma once

#include "platform/critical_section.h"

#include <mutex>

namespace rangeherd {

// Its holder may take it again, as it does when the host calls back.
class mutex {
public:
    void lock() { _section.lock(); }
    void unlock() { _section.unlock(); }

private:
    platform::critical_section _section;
};

using mutex_guard = std::lock_guard<mutex>;

} // namespace rangeherd
