/*
 * Asks the platform which module holds the address of a function defined here, which names the
 * library itself rather than the program that loaded it, and cuts off the directories.
 */
#include "dispatcher/core/base/module_name.h"

#include "platform/module.h"
#include "platform/path.h"

namespace rangeherd {

std::string base_name_of(std::string_view path) {
    const std::size_t separator = path.rfind(platform::path_separator);
    return separator == std::string_view::npos ? std::string() : std::string(path.substr(separator + 1));
}

std::string module_file_name() {
    return platform::module_holding(reinterpret_cast<const void*>(&module_file_name)).path;
}

std::string module_base_name() { return base_name_of(module_file_name()); }

} // namespace rangeherd
