// The host's two stores of values. Every read goes to the host, and a failed read gives the default.
// An integer is the low 32 bits of the stored value; a boolean is true only for 1.
#pragma once

#include <rangeherd/services.h>

namespace rangeherd {

// The settings service.
class setting {
public:
    static void create_instance(ISettingService* service);
    static void release_instance();

    static u32 get_int(string_ref section, string_ref key, u32 fallback);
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

// One line of a table of settings. The default is in the unit of the key; `scale` converts to that of the field.
template <class Record>
struct setting_row {
    string_ref key;
    u32 fallback;
    u32 Record::*field;
    u32 scale = 1;
};

template <class Record, class Rows>
void load_settings(string_ref section, const Rows& rows, Record& record) {
    for (const setting_row<Record>& row : rows)
        record.*row.field = setting::get_int(section, row.key, row.fallback) * row.scale;
}

} // namespace rangeherd
