#include "dispatcher/core/com/module_lock.h"

#include <atomic>

namespace rangeherd {
namespace {

std::atomic<int> lock_count = 0;

} // namespace

void module_lock::acquire() { ++lock_count; }
void module_lock::release() { --lock_count; }
bool module_lock::is_held() { return lock_count != 0; }

} // namespace rangeherd
