#include "platform/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rangeherd::platform {

struct mapped_file::native {
    int file = -1;
    u32 mapping_size = 0;
    std::span<char> view;
};

mapped_file::mapped_file() : _native(std::make_unique<native>()) {}

mapped_file::~mapped_file() {
    if (!view().empty()) munmap(view().data(), view().size());
    if (is_open()) close(_native->file);
}

bool mapped_file::open_if_sized(const std::string& path, u64 size) {
    struct stat found {};
    if (stat(path.c_str(), &found) != 0 || static_cast<u64>(found.st_size) != size) return false;
    _native->file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    return is_open();
}

bool mapped_file::create(const std::string& path) {
    _native->file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, DEFFILEMODE);
    return is_open();
}

bool mapped_file::is_open() const { return _native->file >= 0; }

bool mapped_file::create_mapping(u32 size) {
    // With the blocks reserved, a full disk fails here and not as a signal in a later write.
    errno = posix_fallocate(_native->file, 0, size);
    if (errno == 0) _native->mapping_size = size;
    return has_mapping();
}

bool mapped_file::has_mapping() const { return _native->mapping_size != 0; }

bool mapped_file::create_view() {
    void* start = mmap(nullptr, _native->mapping_size, PROT_READ | PROT_WRITE, MAP_SHARED, _native->file, 0);
    if (start == MAP_FAILED) return false;
    _native->view = {static_cast<char*>(start), _native->mapping_size};
    return true;
}

std::span<char> mapped_file::view() const { return _native->view; }

void mapped_file::flush() {
    if (!view().empty()) sync_file_range(_native->file, 0, _native->mapping_size, SYNC_FILE_RANGE_WRITE);
}

} // namespace rangeherd::platform
