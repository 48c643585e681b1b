#include "platform/mapped_file.h"

#include <windows.h>

namespace rangeherd::platform {
namespace {

HANDLE open_shared(const std::string& path, DWORD disposition) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

struct mapped_file::native {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    u32 mapping_size = 0;
    std::span<char> view;
};

mapped_file::mapped_file() : _native(std::make_unique<native>()) {}

mapped_file::~mapped_file() {
    if (!view().empty()) UnmapViewOfFile(view().data());
    if (has_mapping()) CloseHandle(_native->mapping);
    if (is_open()) CloseHandle(_native->file);
}

bool mapped_file::open_if_sized(const std::string& path, u64 size) {
    WIN32_FILE_ATTRIBUTE_DATA found{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &found)) return false;
    if ((u64{found.nFileSizeHigh} << 32 | found.nFileSizeLow) != size) return false;
    _native->file = open_shared(path, OPEN_EXISTING);
    return is_open();
}

bool mapped_file::create(const std::string& path) {
    _native->file = open_shared(path, CREATE_ALWAYS);
    return is_open();
}

bool mapped_file::is_open() const { return _native->file != INVALID_HANDLE_VALUE; }

bool mapped_file::create_mapping(u32 size) {
    _native->mapping = CreateFileMappingA(_native->file, nullptr, PAGE_READWRITE, 0, size, nullptr);
    _native->mapping_size = size;
    return has_mapping();
}

bool mapped_file::has_mapping() const { return _native->mapping != nullptr; }

bool mapped_file::create_view() {
    void* start = MapViewOfFile(_native->mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (start == nullptr) return false;
    _native->view = {static_cast<char*>(start), _native->mapping_size};
    return true;
}

std::span<char> mapped_file::view() const { return _native->view; }

void mapped_file::flush() {
    if (!view().empty()) FlushViewOfFile(view().data(), view().size());
}

} // namespace rangeherd::platform
