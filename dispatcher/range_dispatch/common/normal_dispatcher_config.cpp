/*
 * Loads the settings of the normal dispatcher into a plain struct. A constant table ties each key
 * to a default, a pair of limits and the field that receives the value, and one call to the
 * generic loader walks that table. To add a setting, add a field and a row.
 */
#include "dispatcher/range_dispatch/common/normal_dispatcher_config.h"

#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/setting.h"

namespace rangeherd {
namespace {

// Where a range starts at 1, a 0 would be divided by or would hand out nothing.
constexpr value_range length{1, 1 << 30}; // bytes

using config = normal_dispatcher_config;

// The min_divide_len key appears twice because it feeds two fields: without a configured value
// they differ, 32 KiB against 8 KiB. Only the last row names a unit, so its 32 is counted in KiB,
// while the other lengths carry the factor in their defaults.
constexpr setting_row<config> rows[] = {
    {"multiplicator_for_expect_len", 2, {1, 100}, &config::multiplicator_for_expect_len},
    {"min_divide_len", 32 * KiB, length, &config::min_divide_len},
    {"min_divide_len", 8 * KiB, length, &config::min_same_resource_share}, // one key, two defaults
    {"max_pri_offset", 128 * KiB, any_value, &config::max_pri_offset},
    {"cacl_density_period", 30000, {0, 3'600'000}, &config::cacl_density_period},
    {"max_low_density_count", 10, {0, 1000}, &config::max_low_density_count},
    {"low_density_divisor", 3, {1, 100}, &config::low_density_divisor},
    {"additional_connect_time", 1000, {0, 60000}, &config::additional_connect_time},
    {"max_overlap_server_pipes", 3, any_value, &config::max_overlap_server_pipes},
    {"max_overlap_p2p_pipes", 5, any_value, &config::max_overlap_p2p_pipes},
    {"thousandth_to_full_file", 50, any_value, &config::thousandth_to_full_file},
    {"max_dispatch_server_pipe_count", 12, {1, 1000}, &config::max_dispatch_server_pipe_count},
    {"max_dispatch_p2p_pipe_count", 30, {1, 1000}, &config::max_dispatch_p2p_pipe_count},
    {"min_expect_len_factor", 4, {1, 60}, &config::min_expect_len_factor},
    {"uad_min_expect_len_factor", 6, {1, 60}, &config::uad_min_expect_len_factor},
    {"min_expect_len_max_factor", 4, {1, 100}, &config::min_expect_len_max_factor},
    {"min_block_len_to_cut", 32, {0, MiB}, &config::min_block_len_to_cut, KiB},
};

} // namespace

normal_dispatcher_config load_normal_dispatcher_config() {
    // A field that no row points to keeps the 0 of its initializer.
    config loaded;
    load_settings("normal_dispatcher", rows, loaded);
    return loaded;
}

} // namespace rangeherd
