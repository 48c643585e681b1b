#include "platform/folders.h"

#include <filesystem>
#include <unistd.h>

namespace rangeherd::platform {

std::string working_directory() {
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

bool change_working_directory(const char* path) { return chdir(path) == 0; }

void make_directory(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directory(path, ignored);
}

std::string shared_data_directory() { return "/var/lib/"; }

std::string temp_directory() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::temp_directory_path(error);
    return error ? "/tmp/" : (path / "").string();
}

} // namespace rangeherd::platform
