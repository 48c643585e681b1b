// The host's two stores of values. Every read goes to the host, and a failed read gives the default.
// An integer is the low 32 bits of the stored value; a boolean is true only for 1.
#pragma once

#include "dispatcher/core/base/values.h"

#include <rangeherd/services.h>

namespace rangeherd {

// The values that a key may take, in its own unit. All ones is -1, which the keys that allow it read as no limit.
struct value_range {
    u32 min = 0;
    u32 max = all_ones;

    constexpr bool holds(u32 value) const { return value >= min && value <= max; }
};

// For a key that nothing reads.
inline constexpr value_range any_value{};

// The settings service.
class setting {
public:
    static void create_instance(ISettingService* service);
    static void release_instance();

    static u32 get_int(string_ref section, string_ref key, u32 fallback);
    // A stored value outside `range` gives the default, and is logged at WARN once for each key until Uninit:
    // a -1 where it makes no sense must not size a buffer or a timer.
    static u32 get_int_within(string_ref section, string_ref key, u32 fallback, value_range range);
    static bool get_bool(string_ref section, string_ref key, bool fallback);
    static std::string get_string(string_ref section, string_ref key, std::string_view fallback);

    // The two switches of the section "debug", as read at start-up.
    static bool ignore_user_set_speed();
    static bool is_diagnose_mode();
};

// The statistics store.
class stat_data {
public:
    static void create_instance(IStatDat* store);
    static void release_instance();

    static u32 get_int(string_ref section, string_ref key, u32 fallback);
    static bool get_bool(string_ref section, string_ref key, bool fallback);

    // Clamps only a value that was read, and a negative one counts as very large.
    static u32 get_int_clamped(string_ref section, string_ref key, u32 fallback, u32 min, u32 max);

    static HRESULT set_int(string_ref section, string_ref key, i32 value);
    static void set_int64(string_ref section, string_ref key, i64 value);
    static void set_string(string_ref section, string_ref key, string_ref value);
};

// One line of a table of settings. The default and the range are in the unit of the key; `scale` converts to that
// of the field, in the width of the field.
template <class Record, class Field = u32>
struct setting_row {
    string_ref key;
    u32 fallback;
    value_range range;
    Field Record::*field;
    u32 scale = 1;
};

template <class Record, class Field, std::size_t count>
void load_settings(string_ref section, const setting_row<Record, Field> (&rows)[count], Record& record) {
    for (const setting_row<Record, Field>& row : rows)
        record.*row.field = Field{setting::get_int_within(section, row.key, row.fallback, row.range)} * row.scale;
}

} // namespace rangeherd
