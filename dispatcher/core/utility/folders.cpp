#include "dispatcher/core/utility/folders.h"

#include "dispatcher/core/base/module_name.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/path.h"

namespace rangeherd {
namespace {

std::string engine_folder_in(std::string folder, bool create) {
    if (create) platform::make_directory(folder);
    for (const char* name : {"Skarnel Network", "Quarrow"}) {
        folder += name;
        if (create) platform::make_directory(folder);
        folder += platform::path_separator;
    }
    return folder;
}

} // namespace

std::string get_current_directory() { return platform::working_directory(); }

bool set_current_directory(const char* path) {
    return path != nullptr && *path != '\0' && platform::change_working_directory(path);
}

std::string directory_of(const char* path) {
    const std::string_view whole = path != nullptr ? path : "";
    const std::size_t separator = whole.rfind(platform::path_separator);
    return separator == std::string_view::npos ? std::string() : std::string(whole.substr(0, separator + 1));
}

std::string exe_file_name() { return platform::program_path(); }
std::string exe_directory() { return directory_of(exe_file_name().c_str()); }
std::string exe_base_name() { return base_name_of(exe_file_name()); }

std::string module_directory() { return directory_of(module_file_name().c_str()); }

std::string common_data_folder(u32 create) { return engine_folder_in(platform::shared_data_directory(), create != 0); }
std::string temp_data_folder(u32 create) { return engine_folder_in(platform::temp_directory(), create != 0); }

} // namespace rangeherd
