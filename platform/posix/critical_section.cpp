#include "platform/critical_section.h"

#include <mutex>

namespace rangeherd::platform {

struct critical_section::native : std::recursive_mutex {};

critical_section::critical_section() : _native(std::make_unique<native>()) {}
critical_section::~critical_section() = default;

void critical_section::lock() { _native->lock(); }
void critical_section::unlock() { _native->unlock(); }

} // namespace rangeherd::platform
