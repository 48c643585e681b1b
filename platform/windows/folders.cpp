#include "platform/folders.h"

#include <windows.h>

#include <array>
#include <shlobj.h>

namespace rangeherd::platform {
namespace {

constexpr const char* last_resort = "c:\\windows\\temp\\";

// For the calls that answer with the room they need when they are given too little.
std::string path_from(DWORD(WINAPI* query)(DWORD, char*)) {
    std::string path(query(0, nullptr), '\0');
    const DWORD length = query(path.size(), path.data());
    path.resize(length < path.size() ? length : 0);
    return path;
}

} // namespace

std::string working_directory() { return path_from(GetCurrentDirectoryA); }

bool change_working_directory(const char* path) { return SetCurrentDirectoryA(path); }

void make_directory(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

std::string shared_data_directory() {
    std::array<char, MAX_PATH> path{};
    const int folder = CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE;
    if (FAILED(SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path.data()))) return last_resort;
    return std::string(path.data()) + '\\';
}

std::string temp_directory() {
    const std::string path = path_from(GetTempPathA);
    return path.empty() ? last_resort : path;
}

} // namespace rangeherd::platform
