// For hosts and tests, never for the module. MinGW has no __try, so here a broken invariant is turned into the C++
// exception that it is on Linux, at the moment when the module asks the system to raise it.
#include "platform/windows/diverted_imports.h"

#include <rangeherd/broken_invariant.h>

#include <windows.h>

namespace rangeherd::platform {
namespace {

void WINAPI raise_or_throw(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments);

const auto raise_for_real = divert_import("RaiseException", raise_or_throw);

void WINAPI raise_or_throw(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments) {
    if (code == broken_invariant::code) throw broken_invariant(reinterpret_cast<const char*>(arguments[0]));
    raise_for_real(code, flags, count, arguments);
}

} // namespace
} // namespace rangeherd::platform
