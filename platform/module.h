// The programs and libraries loaded in this process.
#pragma once

#include <cstddef>
#include <string>

namespace rangeherd::platform {

struct module_location {
    std::string path;           // empty when no module holds the address
    const void* base = nullptr; // where the module is mapped
};

module_location module_holding(const void* code);

// Full paths; empty on failure, and when no module of that file name is loaded.
std::string program_path();
std::string loaded_module_path(const char* name);

// Whether `size` bytes at `address` can be read without a fault.
bool is_readable(const void* address, std::size_t size);

using module_handle = void*;

// Null on failure, which `last_module_error` then explains.
module_handle load_module(const char* path);
std::string last_module_error();
void unload_module(module_handle module);

// Null when the module has no such export.
void* find_export(module_handle module, const char* name);

} // namespace rangeherd::platform
