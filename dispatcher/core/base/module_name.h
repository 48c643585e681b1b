#pragma once

#include <string>
#include <string_view>

namespace rangeherd {

// What follows the last separator; empty when there is none.
std::string base_name_of(std::string_view path);

// The full path and the bare name of the module's own file; empty when they cannot be found.
std::string module_file_name();
std::string module_base_name();

} // namespace rangeherd
