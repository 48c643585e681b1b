#include "platform/critical_section.h"

#include <windows.h>

namespace rangeherd::platform {

struct critical_section::native : CRITICAL_SECTION {};

critical_section::critical_section() : _native(std::make_unique<native>()) { InitializeCriticalSection(_native.get()); }
critical_section::~critical_section() { DeleteCriticalSection(_native.get()); }

void critical_section::lock() { EnterCriticalSection(_native.get()); }
void critical_section::unlock() { LeaveCriticalSection(_native.get()); }

} // namespace rangeherd::platform
