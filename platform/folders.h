// Paths here are in the system's narrow encoding, which std::filesystem would take for UTF-8 on Windows.
#pragma once

#include <string>

namespace rangeherd::platform {

// Empty on failure.
std::string working_directory();
bool change_working_directory(const char* path);

// Does nothing when it exists.
void make_directory(const std::string& path);

// Where programs keep the data of all users, and the user's temporary files. Both end with a separator.
std::string shared_data_directory();
std::string temp_directory();

} // namespace rangeherd::platform
