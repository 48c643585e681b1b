#include "platform/registration.h"

#include "platform/module.h"
#include "platform/windows/registry_script.h"
#include "platform/windows/resource_ids.h"

#include <windows.h>

namespace rangeherd::platform {
namespace {

HMODULE own_module() {
    return static_cast<HMODULE>(const_cast<void*>(module_holding(reinterpret_cast<const void*>(&own_module)).base));
}

std::optional<std::vector<registry_key>> own_keys() {
    HMODULE module = own_module();
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(RESOURCE_REGISTRY_SCRIPT), "REGISTRY");
    if (resource == nullptr) return std::nullopt;
    const auto* script = static_cast<const char*>(LockResource(LoadResource(module, resource)));

    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(module, path.data(), MAX_PATH);
    if (script == nullptr || length == 0 || length >= MAX_PATH) return std::nullopt;
    return parse_registry_script({script, script + SizeofResource(module, resource)}, path.data());
}

LSTATUS remove_key(const registry_key& key) {
    if (key.is_shared) return ERROR_SUCCESS;
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LSTATUS add_key(const registry_key& key) {
    if (key.starts_afresh) remove_key(key);
    for (const auto& [name, text] : key.values) {
        const DWORD bytes = (text.size() + 1) * sizeof(wchar_t);
        const LSTATUS status =
            RegSetKeyValueW(HKEY_CLASSES_ROOT, key.path.c_str(), name.c_str(), REG_SZ, text.c_str(), bytes);
        if (status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

HRESULT run_script(LSTATUS (*action)(const registry_key&)) {
    const auto keys = own_keys();
    if (!keys) return E_FAIL;
    for (const registry_key& key : *keys) {
        const LSTATUS status = action(key);
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

} // namespace

HRESULT register_server() { return run_script(add_key); }
HRESULT unregister_server() { return run_script(remove_key); }

} // namespace rangeherd::platform
