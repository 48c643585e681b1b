// Every answer is empty when it cannot be found. Folders end with a separator, the current directory excepted.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

std::string get_current_directory();
bool set_current_directory(const char* path);

// The path up to its last separator.
std::string directory_of(const char* path);

// The process's main file.
std::string exe_file_name();
std::string exe_directory();
std::string exe_base_name();

std::string module_directory();

// The engine's folder among the data of all users, and among the user's temporary files.
// It is made on the way unless `create` is 0.
std::string common_data_folder(u32 create);
std::string temp_data_folder(u32 create);

} // namespace rangeherd
