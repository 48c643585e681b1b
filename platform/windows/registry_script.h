// Registry scripts in the COM registrar's notation, as far as the module's own needs it: keys under HKCR that are
// marked NoRemove or ForceRemove or not at all, string values, and %MODULE% for the module's path.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rangeherd::platform {

struct registry_value {
    std::wstring name; // empty for the key's default value
    std::wstring text;
};

struct registry_key {
    std::wstring path; // below HKCR
    bool is_shared = false;
    bool starts_afresh = false;
    std::vector<registry_value> values;
};

// Each key comes before its subkeys. Nothing for a script that is not well formed.
std::optional<std::vector<registry_key>> parse_registry_script(const std::wstring& script,
                                                               const std::wstring& module_path);

} // namespace rangeherd::platform
