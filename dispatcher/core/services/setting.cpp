#include "dispatcher/core/services/setting.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/setters.h"

#include <optional>
#include <set>

namespace rangeherd {
namespace {

com_ptr<ISettingService> settings;
com_ptr<IStatDat> statistics;
bool ignores_user_set_speed = false;
bool diagnose_mode = false;
std::set<std::string, std::less<>> keys_warned_of; // "section/key"

std::optional<u64> read_int(ISettingRoot& store, string_ref section, string_ref key) {
    i64 value = 0;
    if (FAILED(store.GetInt64(section, key, &value))) return std::nullopt;
    return static_cast<u64>(value);
}

bool read_bool(ISettingRoot& store, string_ref section, string_ref key, bool fallback) {
    u32 value = 0;
    return FAILED(store.GetBool(section, key, &value)) ? fallback : value == 1;
}

} // namespace

void setting::create_instance(ISettingService* service) {
    if (settings) return;
    settings = com_ptr(service);
    ignores_user_set_speed = get_bool("debug", "ignore_user_set_speed", false);
    diagnose_mode = get_bool("debug", "is_diagnose_mode", false);
}

void setting::release_instance() {
    settings.reset();
    keys_warned_of.clear();
}

u32 setting::get_int(string_ref section, string_ref key, u32 fallback) {
    return static_cast<u32>(read_int(*settings, section, key).value_or(fallback));
}

u32 setting::get_int_within(string_ref section, string_ref key, u32 fallback, value_range range) {
    const u32 value = get_int(section, key, fallback);
    if (range.holds(value)) return value;
    if (keys_warned_of.insert(std::string(section.view()) + "/" + std::string(key.view())).second) {
        LOG_WARN(logs::utility, "setting ", section.view(), "/", key.view(), " = ", value, " is outside ", range.min,
                 "-", range.max, ", so its default ", fallback, " is used");
    }
    return fallback;
}

bool setting::get_bool(string_ref section, string_ref key, bool fallback) {
    return read_bool(*settings, section, key, fallback);
}

std::string setting::get_string(string_ref section, string_ref key, std::string_view fallback) {
    std::string value;
    CStringSetter setter(&value);
    if (FAILED(settings->GetString(section, key, &setter))) value = fallback;
    return value;
}

bool setting::ignore_user_set_speed() { return ignores_user_set_speed; }
bool setting::is_diagnose_mode() { return diagnose_mode; }

void stat_data::create_instance(IStatDat* store) {
    if (!statistics) statistics = com_ptr(store);
}

void stat_data::release_instance() { statistics.reset(); }

u32 stat_data::get_int(string_ref section, string_ref key, u32 fallback) {
    return static_cast<u32>(read_int(*statistics, section, key).value_or(fallback));
}

bool stat_data::get_bool(string_ref section, string_ref key, bool fallback) {
    return read_bool(*statistics, section, key, fallback);
}

u32 stat_data::get_int_clamped(string_ref section, string_ref key, u32 fallback, u32 min, u32 max) {
    const std::optional<u64> value = read_int(*statistics, section, key);
    if (!value) return fallback;
    if (*value < sign_extended(min)) return min;
    if (*value > sign_extended(max)) return max;
    return static_cast<u32>(*value);
}

HRESULT stat_data::set_int(string_ref section, string_ref key, i32 value) {
    return statistics->SetInt64(section, key, value);
}

void stat_data::set_int64(string_ref section, string_ref key, i64 value) { statistics->SetInt64(section, key, value); }

void stat_data::set_string(string_ref section, string_ref key, string_ref value) {
    statistics->SetString(section, key, value);
}

} // namespace rangeherd
