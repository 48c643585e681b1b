#include "platform/windows/diverted_imports.h"

#include <windows.h>

#include <map>
#include <string_view>

namespace rangeherd::platform {
namespace {

std::map<std::string_view, void*>& replacements() {
    static std::map<std::string_view, void*> by_name;
    return by_name;
}

template <class Record>
Record* record_at(HMODULE module, DWORD offset) {
    return reinterpret_cast<Record*>(reinterpret_cast<char*>(module) + offset);
}

void overwrite(void** slot, void* function) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = function;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

void rewrite_imports_from(const IMAGE_IMPORT_DESCRIPTOR& library, HMODULE module) {
    const auto* entry = record_at<IMAGE_THUNK_DATA>(module, library.OriginalFirstThunk);
    for (auto* slot = record_at<void*>(module, library.FirstThunk); entry->u1.AddressOfData != 0; ++entry, ++slot) {
        if (IMAGE_SNAP_BY_ORDINAL(entry->u1.Ordinal)) continue;
        const auto* name = record_at<char>(module, entry->u1.AddressOfData + offsetof(IMAGE_IMPORT_BY_NAME, Name));
        if (const auto found = replacements().find(name); found != replacements().end()) overwrite(slot, found->second);
    }
}

void rewrite_imports(HMODULE module) {
    const auto* headers = record_at<IMAGE_NT_HEADERS>(module, record_at<IMAGE_DOS_HEADER>(module, 0)->e_lfanew);
    const DWORD table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (table == 0) return;
    for (auto* library = record_at<IMAGE_IMPORT_DESCRIPTOR>(module, table); library->OriginalFirstThunk != 0; ++library)
        rewrite_imports_from(*library, module);
}

void* system_function(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

HMODULE WINAPI load_and_rewrite(const char* path, HANDLE file, DWORD flags) {
    static const auto load = reinterpret_cast<decltype(&LoadLibraryExA)>(system_function("LoadLibraryExA"));
    HMODULE module = load(path, file, flags);
    if (module != nullptr) rewrite_imports(module);
    return module;
}

} // namespace

void* divert_import(const char* name, void* replacement) {
    replacements()["LoadLibraryExA"] = reinterpret_cast<void*>(&load_and_rewrite);
    replacements()[name] = replacement;
    rewrite_imports(GetModuleHandleA(nullptr));
    return system_function(name);
}

} // namespace rangeherd::platform
