#include "platform/windows/registry_script.h"

#include <iomanip>
#include <sstream>
#include <utility>

namespace rangeherd::platform {
namespace {

class script_reader {
public:
    script_reader(const std::wstring& script, std::wstring module_path)
        : _words(script), _module_path(std::move(module_path)) {
        take();
    }

    std::optional<std::vector<registry_key>> read() {
        if (!accept(L"HKCR") || !accept(L"{")) return std::nullopt;
        while (!accept(L"}")) {
            if (!read_key(L"")) return std::nullopt;
        }
        return std::move(_keys);
    }

private:
    // [NoRemove | ForceRemove] name [= s 'text'] [{ subkeys, and values as: val name = s 'text' }]
    bool read_key(const std::wstring& parent) {
        registry_key key;
        key.is_shared = accept(L"NoRemove");
        key.starts_afresh = accept(L"ForceRemove");
        if (_next.empty()) return false;
        key.path = parent + take();
        if (_next == L"=" && !read_value(L"", key)) return false;

        const std::size_t index = _keys.size();
        _keys.push_back(key);
        if (!accept(L"{")) return true;
        while (!accept(L"}")) {
            if (!(accept(L"val") ? read_value(take(), _keys[index]) : read_key(key.path + L'\\'))) return false;
        }
        return true;
    }

    bool read_value(const std::wstring& name, registry_key& key) {
        if (!accept(L"=") || !accept(L"s")) return false;
        const std::wstring text = take();
        key.values.push_back({name, text == L"%MODULE%" ? _module_path : text});
        return true;
    }

    bool accept(std::wstring_view word) {
        if (_next != word) return false;
        take();
        return true;
    }

    std::wstring take() {
        std::wstring word;
        _words >> std::quoted(word, L'\'');
        return std::exchange(_next, word);
    }

    std::wistringstream _words;
    std::wstring _next; // empty at the end
    std::wstring _module_path;
    std::vector<registry_key> _keys;
};

} // namespace

std::optional<std::vector<registry_key>> parse_registry_script(const std::wstring& script,
                                                               const std::wstring& module_path) {
    return script_reader(script, module_path).read();
}

} // namespace rangeherd::platform
