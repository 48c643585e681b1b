#include "dispatcher/core/utility/com_helpers.h"

#include "dispatcher/core/base/text.h"
#include "dispatcher/core/com/interface_module.h"
#include "dispatcher/core/utility/system_queries.h"

#include <rangeherd/com_ptr.h>
#include <rangeherd/plugin.h>

#include <cinttypes>
#include <cstdio>

namespace rangeherd {
namespace {

template <class Function>
Function export_of(platform::module_handle module, const char* name) {
    return module != nullptr ? reinterpret_cast<Function>(platform::find_export(module, name)) : nullptr;
}

std::uintptr_t number_of(const void* address) { return reinterpret_cast<std::uintptr_t>(address); }

std::string hex_text(std::uintptr_t number, int min_digits) {
    std::array<char, 2 * sizeof number + 1> text{};
    std::snprintf(text.data(), text.size(), "%0*" PRIXPTR, min_digits, number);
    return text.data();
}

std::string address_text(const void* address) { return "0x" + hex_text(number_of(address), 8); }

std::string bracketed_version(const std::string& file) {
    const std::string version = file_version_text(file.c_str());
    return concat("[", version.empty() ? "0.0.0.0" : version, "]");
}

std::string describe(const IUnknown* object, int slot, bool with_version) {
    const void* code = interface_slot_code(object, slot);
    const platform::module_location module = platform::module_holding(code);
    if (module.path.empty()) return "Bad IUnknown:" + address_text(object);

    return concat(module.path, with_version ? bracketed_version(module.path) : "", ":", address_text(module.base), "[",
                  hex_text(number_of(code) - number_of(module.base), 1), "]");
}

} // namespace

bool create_instance_from_module(platform::module_handle module, const CLSID& clsid, const IID& wanted, void** out) {
    *out = nullptr;
    const auto get_class_object = export_of<DllGetClassObject_function>(module, "DllGetClassObject");
    if (get_class_object == nullptr) return false;

    com_ptr<IClassFactory> factory;
    if (FAILED(get_class_object(clsid, IClassFactory::iid, factory.put_void()))) return false;
    factory->CreateInstance(nullptr, wanted, out);
    return *out != nullptr;
}

bool module_can_unload(platform::module_handle module) {
    const auto can_unload_now = export_of<DllCanUnloadNow_function>(module, "DllCanUnloadNow");
    return can_unload_now != nullptr && can_unload_now() == S_OK;
}

platform::module_handle load_and_create_instance(const char* file, const CLSID& clsid, const IID& wanted, void** out) {
    platform::module_handle module = platform::load_module(file);
    if (create_instance_from_module(module, clsid, wanted, out)) return module;
    if (module != nullptr) platform::unload_module(module);
    return nullptr;
}

std::string describe_interface(const IUnknown* object, int slot) { return describe(object, slot, false); }

std::string describe_interface_version(const IUnknown* object, int slot) { return describe(object, slot, true); }

} // namespace rangeherd
