#include "host/objects/value_store.h"

namespace rangeherd::host {

void value_store::set(const std::string& section, const std::string& key, const stored_value& value) {
    const i64 old_number = integer(section, key).value_or(0);
    const std::string old_text = text(section, key).value_or("");
    _values[{section, key}] = value;

    for (ISettingEvents* sink : std::vector(_subscribers)) {
        if (const auto* number = std::get_if<i64>(&value)) {
            sink->OnInt64Changed(section, key, old_number, *number);
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            sink->OnBoolChanged(section, key, old_number != 0, *flag);
        } else {
            sink->OnStringChanged(section, key, old_text, std::get<std::string>(value));
        }
    }
}

const stored_value* value_store::find(std::string_view section, std::string_view key) const {
    const auto found = _values.find({std::string(section), std::string(key)});
    return found != _values.end() ? &found->second : nullptr;
}

std::optional<i64> value_store::integer(std::string_view section, std::string_view key) const {
    const stored_value* value = find(section, key);
    if (const auto* number = std::get_if<i64>(value)) return *number;
    if (const auto* flag = std::get_if<bool>(value)) return *flag ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> value_store::text(std::string_view section, std::string_view key) const {
    if (const auto* chars = std::get_if<std::string>(find(section, key))) return *chars;
    return std::nullopt;
}

HRESULT value_store::store(string_ref section, string_ref key, const stored_value& value) {
    set(std::string(section.view()), std::string(key.view()), value);
    return S_OK;
}

HRESULT value_store::SetInt64(string_ref section, string_ref key, i64 value) { return store(section, key, value); }

HRESULT value_store::SetBool(string_ref section, string_ref key, u32 value) { return store(section, key, value != 0); }

HRESULT value_store::SetString(string_ref section, string_ref key, string_ref value) {
    return store(section, key, std::string(value.view()));
}

HRESULT value_store::GetInt64(string_ref section, string_ref key, i64* out) {
    const auto value = integer(section.view(), key.view());
    return value ? deliver(*value, out) : E_FAIL;
}

HRESULT value_store::GetBool(string_ref section, string_ref key, u32* out) {
    const auto value = integer(section.view(), key.view());
    return value ? deliver(*value, out) : E_FAIL;
}

HRESULT value_store::GetString(string_ref section, string_ref key, IStringSetter* out) {
    const auto value = text(section.view(), key.view());
    return value ? deliver(*value, out) : E_FAIL;
}

HRESULT value_store::Advise(ISettingEvents* sink) {
    _subscribers.push_back(sink);
    return S_OK;
}

HRESULT value_store::Unadvise(ISettingEvents* sink) { return std::erase(_subscribers, sink) != 0 ? S_OK : E_FAIL; }

} // namespace rangeherd::host
