#include "platform/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rangeherd::platform {

module_location module_holding(const void* code) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(code, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};

    // The loader has no name for the main program, and knows a library by the path it was asked for.
    if (*map->l_name == '\0') return {program_path(), info.dli_fbase};
    std::error_code ignored;
    return {std::filesystem::absolute(map->l_name, ignored).lexically_normal().string(), info.dli_fbase};
}

std::string program_path() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

std::string loaded_module_path(const char* name) {
    void* module = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) return {};
    link_map* map = nullptr;
    std::string path = dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 ? module_holding(map->l_ld).path : std::string();
    dlclose(module);
    return path;
}

bool is_readable(const void* address, std::size_t size) {
    // The kernel answers EFAULT, where a read of our own would raise a signal.
    int ends[2];
    if (address == nullptr || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const bool readable = syscall(SYS_write, ends[1], address, size) == static_cast<ssize_t>(size);
    close(ends[0]);
    close(ends[1]);
    return readable;
}

module_handle load_module(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

std::string last_module_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "";
}

void unload_module(module_handle module) { dlclose(module); }

void* find_export(module_handle module, const char* name) { return dlsym(module, name); }

} // namespace rangeherd::platform
