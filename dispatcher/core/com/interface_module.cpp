#include "dispatcher/core/com/interface_module.h"

#include "dispatcher/core/base/module_name.h"
#include "platform/module.h"

#include <cstring>

namespace rangeherd {
namespace {

const void* read_pointer(const void* address) {
    const void* pointer = nullptr;
    if (platform::is_readable(address, sizeof pointer)) std::memcpy(&pointer, address, sizeof pointer);
    return pointer;
}

} // namespace

const void* interface_slot_code(const IUnknown* object, int slot) {
    const auto* table = static_cast<const void* const*>(read_pointer(object));
    const void* code = table != nullptr ? read_pointer(table + slot) : nullptr;
    return platform::is_readable(code, 1) ? code : nullptr;
}

std::string interface_module_name(const IUnknown* object) {
    const void* code = interface_slot_code(object, 0);
    return code != nullptr ? base_name_of(platform::module_holding(code).path) : std::string();
}

} // namespace rangeherd
