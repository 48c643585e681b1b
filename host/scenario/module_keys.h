// The keys that the module reads from the settings service and the statistics store, with the values that each
// takes. The settings page of the docs says the same, and a test holds the two together.
#pragma once

#include "host/scenario/scenario.h"

#include <span>

namespace rangeherd::host {

enum class value_kind { integer, boolean, text };

// The values of one key. A range of integers whose top is `no_limit` also takes -1, its other spelling.
struct value_rule {
    static constexpr i64 no_limit = 0xFFFF'FFFF;
    static constexpr i64 lowest = -0x8000'0000LL; // with `no_limit`: whatever 32 bits hold

    value_kind kind = value_kind::integer;
    i64 min = lowest;
    i64 max = no_limit;

    constexpr value_rule(i64 least, i64 most) : min(least), max(most) {}
    constexpr explicit value_rule(value_kind of) : kind(of) {}

    bool operator==(const value_rule&) const = default;
};

enum class value_store_kind { settings, statistics };

struct module_key {
    value_store_kind store;
    std::span<const char* const> sections;
    const char* key;
    value_rule rule;
};

std::span<const module_key> module_keys();

// Throws `scenario_error` for a section or key of `settings` or `statistics` that the module does not read, or a
// value that its key does not take.
void check_module_values(const scenario& plan);

} // namespace rangeherd::host
