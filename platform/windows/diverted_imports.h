// For hosts and tests, never for the module: puts a function of ours in the place of one of kernel32, by rewriting
// import tables. It acts on this program and on every module that it loads afterwards, but not on their libraries.
#pragma once

namespace rangeherd::platform {

// Answers the system's own function.
void* divert_import(const char* name, void* replacement);

template <class Function>
Function* divert_import(const char* name, Function* replacement) {
    return reinterpret_cast<Function*>(divert_import(name, reinterpret_cast<void*>(replacement)));
}

} // namespace rangeherd::platform
