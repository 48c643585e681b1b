// The settings and the statistics store.
#pragma once

#include "host/objects/counted.h"

#include <rangeherd/services.h>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace rangeherd::host {

using stored_value = std::variant<i64, bool, std::string>;

// Values by section and key. Integers and booleans stand in for each other.
class value_store : public counted<ISettingService, IStatDat> {
public:
    // Tells the subscribers, as a change by the user would.
    void set(const std::string& section, const std::string& key, const stored_value& value);
    // Unlike `set`, this tells no subscriber. Erasing a pair that is not there does nothing.
    void erase(const std::string& section, const std::string& key) { _values.erase({section, key}); }

    std::optional<i64> integer(std::string_view section, std::string_view key) const;
    std::optional<std::string> text(std::string_view section, std::string_view key) const;

    std::size_t subscriber_count() const { return _subscribers.size(); }

    HRESULT RANGEHERD_CALL SetInt64(string_ref section, string_ref key, i64 value) override;
    HRESULT RANGEHERD_CALL GetInt64(string_ref section, string_ref key, i64* out) override;
    HRESULT RANGEHERD_CALL SetBool(string_ref section, string_ref key, u32 value) override;
    HRESULT RANGEHERD_CALL GetBool(string_ref section, string_ref key, u32* out) override;
    HRESULT RANGEHERD_CALL SetString(string_ref section, string_ref key, string_ref value) override;
    HRESULT RANGEHERD_CALL GetString(string_ref section, string_ref key, IStringSetter* out) override;
    HRESULT RANGEHERD_CALL Advise(ISettingEvents* sink) override;
    HRESULT RANGEHERD_CALL Unadvise(ISettingEvents* sink) override;

private:
    const stored_value* find(std::string_view section, std::string_view key) const;
    HRESULT store(string_ref section, string_ref key, const stored_value& value);

    // Holds one value for each pair of section and key, so equal key names in two sections stay
    // apart. Pairs are ordered by section first: ("dispatch", "z") comes before ("env", "a"). A
    // pointer to a value stays good while other pairs are added or erased, but not once its own
    // pair is erased.
    std::map<std::pair<std::string, std::string>, stored_value> _values;
    // The vector itself takes no reference on a sink and releases none, so a sink must stay alive
    // for as long as its entry is here.
    std::vector<ISettingEvents*> _subscribers; // borrowed until Unadvise
};

} // namespace rangeherd::host
