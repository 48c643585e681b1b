#include "platform/system_info.h"

#include <windows.h>

#include <vector>

namespace rangeherd::platform {

std::optional<std::string> user_name() {
    std::array<char, 255> name{};
    DWORD size = name.size();
    if (!GetUserNameA(name.data(), &size)) return std::nullopt;
    return name.data();
}

u16 system_language() { return GetSystemDefaultLangID(); }
u16 ui_language() { return GetSystemDefaultUILanguage(); }

screen_size primary_screen_size() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

u64 physical_memory_bytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    return status.ullTotalPhys;
}

std::optional<windows_version> running_windows_version() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return std::nullopt;
    return windows_version{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
                           info.szCSDVersion};
}

std::optional<file_version> version_of_file(const char* path) {
    const DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    std::vector<char> resource(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, resource.data())) return std::nullopt;

    void* root = nullptr;
    UINT root_size = 0;
    if (!VerQueryValueA(resource.data(), "\\", &root, &root_size) || root_size < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;

    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(root);
    return file_version{HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS), HIWORD(fixed.dwFileVersionLS),
                        LOWORD(fixed.dwFileVersionLS)};
}

} // namespace rangeherd::platform
