#include "platform/module.h"

#include <windows.h>

#include <array>
#include <cstring>

namespace rangeherd::platform {
namespace {

std::string path_of(HMODULE module) {
    std::array<char, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameA(module, path.data(), MAX_PATH);
    return length < MAX_PATH ? std::string(path.data(), length) : std::string();
}

bool allows_reading(const MEMORY_BASIC_INFORMATION& region) {
    return region.State == MEM_COMMIT && (region.Protect & (PAGE_NOACCESS | PAGE_EXECUTE | PAGE_GUARD)) == 0;
}

} // namespace

module_location module_holding(const void* code) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(code, &region, sizeof region) == 0 || region.Type != MEM_IMAGE) return {};
    return {path_of(static_cast<HMODULE>(region.AllocationBase)), region.AllocationBase};
}

std::string program_path() { return path_of(nullptr); }

std::string loaded_module_path(const char* name) {
    HMODULE module = GetModuleHandleA(name);
    return module != nullptr ? path_of(module) : std::string();
}

// IsBadReadPtr would touch the memory, and with it use up the guard page of another thread's stack.
bool is_readable(const void* address, std::size_t size) {
    const auto* next = static_cast<const char*>(address);
    for (;;) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(next, &region, sizeof region) == 0 || !allows_reading(region)) return false;
        const auto* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        const auto in_region = static_cast<std::size_t>(end - next);
        if (size <= in_region) return true;
        size -= in_region;
        next = end;
    }
}

module_handle load_module(const char* path) {
    if (std::strpbrk(path, "\\/") == nullptr) return LoadLibraryExA(path, nullptr, 0);

    // Given a full path, the loader looks for the module's own libraries beside it.
    std::array<char, MAX_PATH> full_path{};
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full_path.data(), nullptr);
    if (length >= MAX_PATH) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryExA(full_path.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::string last_module_error() { return "system error " + std::to_string(GetLastError()); }

void unload_module(module_handle module) { FreeLibrary(static_cast<HMODULE>(module)); }

void* find_export(module_handle module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace rangeherd::platform
