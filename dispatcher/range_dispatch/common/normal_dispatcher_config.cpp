#include "dispatcher/range_dispatch/common/normal_dispatcher_config.h"

#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/setting.h"

namespace rangeherd {
namespace {

using config = normal_dispatcher_config;

constexpr setting_row<config> rows[] = {
    {"multiplicator_for_expect_len", 2, &config::multiplicator_for_expect_len},
    {"min_divide_len", 32 * KiB, &config::min_divide_len},
    {"min_divide_len", 8 * KiB, &config::min_same_resource_share}, // one key, two defaults
    {"max_pri_offset", 128 * KiB, &config::max_pri_offset},
    {"cacl_density_period", 30000, &config::cacl_density_period},
    {"max_low_density_count", 10, &config::max_low_density_count},
    {"low_density_divisor", 3, &config::low_density_divisor},
    {"additional_connect_time", 1000, &config::additional_connect_time},
    {"max_overlap_server_pipes", 3, &config::max_overlap_server_pipes},
    {"max_overlap_p2p_pipes", 5, &config::max_overlap_p2p_pipes},
    {"thousandth_to_full_file", 50, &config::thousandth_to_full_file},
    {"max_dispatch_server_pipe_count", 12, &config::max_dispatch_server_pipe_count},
    {"max_dispatch_p2p_pipe_count", 30, &config::max_dispatch_p2p_pipe_count},
    {"min_expect_len_factor", 4, &config::min_expect_len_factor},
    {"uad_min_expect_len_factor", 6, &config::uad_min_expect_len_factor},
    {"min_expect_len_max_factor", 4, &config::min_expect_len_max_factor},
    {"min_block_len_to_cut", 32, &config::min_block_len_to_cut, KiB},
};

// A 0 here would be divided by, or would hand out nothing.
constexpr u32 config::*at_least_one[] = {
    &config::multiplicator_for_expect_len, &config::min_divide_len,
    &config::min_same_resource_share,      &config::low_density_divisor,
    &config::min_expect_len_max_factor,
};

} // namespace

normal_dispatcher_config load_normal_dispatcher_config() {
    config loaded;
    load_settings("normal_dispatcher", rows, loaded);
    for (const auto field : at_least_one) loaded.*field = std::max(loaded.*field, 1U);
    return loaded;
}

} // namespace rangeherd
