/*
 * Checks the settings and statistics of a scenario against one constant table, whose rows give a
 * key's store, the sections it may stand in and the rule for its values. `check_module_values`
 * runs `check_store` once per store, which walks the sections and their keys, looks up the row
 * with `find_key` and hands the row's rule to `check_value`. The first fault ends the whole check
 * with a `scenario_error` that starts with the dotted path of the section or key. Nothing here
 * changes the plan or keeps state between calls, and `module_keys` hands out the same table that
 * the checks use.
 */
#include "host/scenario/module_keys.h"

#include <algorithm>

namespace rangeherd::host {
namespace {

constexpr auto settings = value_store_kind::settings;
constexpr auto statistics = value_store_kind::statistics;
// Made from a kind alone, so `min` and `max` keep their defaults. They mean nothing here:
// `check_value` returns before its range test for this kind and for texts.
constexpr value_rule flag{value_kind::boolean};
constexpr value_rule text{value_kind::text};
// Runs from -2147483648 to 4294967295, so it takes what fits a signed or an unsigned 32-bit
// integer. `range_text` knows this rule by its value, so a row that spelled out the same two
// bounds would be told the same way.
constexpr value_rule any{value_rule::lowest, value_rule::no_limit};
// As the top of a range this does more than bound it: `check_value` then takes -1 as well. A row
// with {1, no_limit} accepts -1 and 1 upwards, but not 0.
constexpr i64 no_limit = value_rule::no_limit;

// The sections. Each of the two connect dispatchers reads the same keys from a section of its own.
namespace in {
using names = const char* const[];
// These arrays live as long as the program, which the spans in the table's rows rely on. A row for
// `connect_dispatchers` matches in either of its two sections, while one for
// `member_cdn_dispatcher` matches in that section alone: `use_member_dispatch` is therefore an
// unknown key under `normal_connect_dispatch`.
constexpr names env{"env"}, global_dispatcher{"global_dispatcher"}, dispatch_config{"dispatch_config"},
    normal_dispatcher{"normal_dispatcher"}, small_dispatcher{"small_dispatcher"}, dispatch{"dispatch"}, debug{"debug"},
    data_output_helper{"data_output_helper"}, connect_dispatchers{"normal_connect_dispatch", "member_cdn_dispatcher"},
    member_cdn_dispatcher{"member_cdn_dispatcher"}, autonomous_lan{"autonomous_lan"},
    bandwidth_detector{"bandwidth_detector"};
} // namespace in

// As the settings page has them. `any` is for a key that nothing reads or that takes whatever 32 bits hold.
constexpr module_key keys[] = {
    {settings, in::env, "user_download_speed_limit", {1, no_limit}},
    {settings, in::env, "enable_connection_optimization", {0, 1}},
    {settings, in::env, "user_global_udt_connection_limit", {1, no_limit}},
    {settings, in::env, "user_global_tcp_connection_limit", {1, no_limit}},
    {settings, in::env, "statistic_rangeherd_switch", flag},
    {settings, in::env, "user_global_connection_limit", any},
    {settings, in::env, "user_syn_connection_limit", any},

    {settings, in::global_dispatcher, "connect_dispatch_interval", {100, 60000}},
    {settings, in::global_dispatcher, "max_open_count_each_task", {1, no_limit}},
    {settings, in::global_dispatcher, "reserve_tracker_peer_interval", {0, 3600}},
    {settings, in::global_dispatcher, "syn_num_for_others", any},

    {settings, in::dispatch_config, "dispatch_period", {1, 3600}},
    {settings, in::dispatch_config, "default_task_link_rank", {0, 255}},
    {settings, in::dispatch_config, "max_res_count", {1, no_limit}},
    {settings, in::dispatch_config, "max_pipe_count", {1, no_limit}},
    {settings, in::dispatch_config, "max_pipe_on_same_host", {1, 1000}},
    {settings, in::dispatch_config, "max_non_p2sp_pipes_count", {1, no_limit}},
    {settings, in::dispatch_config, "hot_vindex_resource_cnt", {1, no_limit}},
    {settings, in::dispatch_config, "origninal_default_thread_count", {1, 1000}},
    {settings, in::dispatch_config, "original_default_retry_count", {0, no_limit}},
    {settings, in::dispatch_config, "original_default_retry_wait_seconds", {0, 3600}},
    {settings, in::dispatch_config, "max_retry_times", {1, 1000}},
    {settings, in::dispatch_config, "retry_delay_base_factor", {0, 3600000}},
    {settings, in::dispatch_config, "acc_cdn_retry_max_internal", {0, 3600000}},
    {settings, in::dispatch_config, "same_nat_peer_retry_time", {0, 3600000}},
    {settings, in::dispatch_config, "min_exp_retry_internal", {0, 3600}},
    {settings, in::dispatch_config, "max_exp_retry_internal", {1, 3600}},
    {settings, in::dispatch_config, "max_retry_internal", {1, 3600}},
    {settings, in::dispatch_config, "max_recv_data_internal_http", {1, 3600}},
    {settings, in::dispatch_config, "max_recv_data_internal_ftp", {1, 3600}},
    {settings, in::dispatch_config, "speed_calc_sample_count", {1, 60}},
    {settings, in::dispatch_config, "peer_speed_calc_sample_count", {1, 60}},
    {settings, in::dispatch_config, "down_speed_calc_sample_count", {1, 3600}},
    {settings, in::dispatch_config, "_avg_down_speed_calc_sample_count", {1, 3600}},
    {settings, in::dispatch_config, "max_speed_tracer_time_cycle", {1, 3600}},
    {settings, in::dispatch_config, "calc_task_speed_cycle", {0, 60000}},
    {settings, in::dispatch_config, "calc_speed_pipe_score_fator", {1, 1024}},
    {settings, in::dispatch_config, "server_default_score", {0, 1000000}},
    {settings, in::dispatch_config, "cdn_default_score", {0, 1000000}},
    {settings, in::dispatch_config, "same_nat_peer_default_score", {0, 1000000}},
    {settings, in::dispatch_config, "bt_peer_default_score", {0, 1000000}},
    {settings, in::dispatch_config, "emule_peer_default_score", {0, 1000000}},
    {settings, in::dispatch_config, "peer_default_score", {0, 1000000}},
    {settings, in::dispatch_config, "use_new_global_dispatcher_strategy", flag},
    {settings, in::dispatch_config, "default_res_use_priority", {0, 255}},
    {settings, in::dispatch_config, "default_res_level", {0, 255}},
    {settings, in::dispatch_config, "server_usable_score_define", {0, 255}},
    {settings, in::dispatch_config, "default_bandwidth", {1, 4194303}},
    {settings, in::dispatch_config, "min_bandwidth", {1, 4194303}},
    {settings, in::dispatch_config, "max_bandwidth", {1, 4194303}},
    {settings, in::dispatch_config, "abandon_dispatch_period", any},
    {settings, in::dispatch_config, "calc_speed_score_factor", any},
    {settings, in::dispatch_config, "decrease_score_fastor", any},
    {settings, in::dispatch_config, "fast_down_speed_cmp_bandwith_percent", any},
    {settings, in::dispatch_config, "high_speed_cmp_max_percent", any},
    {settings, in::dispatch_config, "low_speed_cmp_max_percent", any},
    {settings, in::dispatch_config, "max_connected_peer_count", any},
    {settings, in::dispatch_config, "max_new_server_open_once_limit", any},
    {settings, in::dispatch_config, "max_open_once_limit", any},
    {settings, in::dispatch_config, "max_peer_used_count", any},
    {settings, in::dispatch_config, "normal_down_speed_cmp_bandwith_percent", any},
    {settings, in::dispatch_config, "one_block_finish_time_thresh", any},
    {settings, in::dispatch_config, "peer_default_len_per", any},
    {settings, in::dispatch_config, "small_file_size", any},
    {settings, in::dispatch_config, "speed_trend_detector_long_time_sample_count", any},
    {settings, in::dispatch_config, "speed_trend_detector_short_time_sample_count", any},
    {settings, in::dispatch_config, "strong_link_define", any},
    {settings, in::dispatch_config, "task_start_thresh_time", any},

    {settings, in::normal_dispatcher, "additional_connect_time", {0, 60000}},
    {settings, in::normal_dispatcher, "min_expect_len_factor", {1, 60}},
    {settings, in::normal_dispatcher, "uad_min_expect_len_factor", {1, 60}},
    {settings, in::normal_dispatcher, "min_expect_len_max_factor", {1, 100}},
    {settings, in::normal_dispatcher, "multiplicator_for_expect_len", {1, 100}},
    {settings, in::normal_dispatcher, "min_divide_len", {1, 1073741824}},
    {settings, in::normal_dispatcher, "min_block_len_to_cut", {0, 1048576}},
    {settings, in::normal_dispatcher, "max_dispatch_server_pipe_count", {1, 1000}},
    {settings, in::normal_dispatcher, "max_dispatch_p2p_pipe_count", {1, 1000}},
    {settings, in::normal_dispatcher, "cacl_density_period", {0, 3600000}},
    {settings, in::normal_dispatcher, "max_low_density_count", {0, 1000}},
    {settings, in::normal_dispatcher, "low_density_divisor", {1, 100}},
    {settings, in::normal_dispatcher, "max_overlap_p2p_pipes", any},
    {settings, in::normal_dispatcher, "max_overlap_server_pipes", any},
    {settings, in::normal_dispatcher, "max_pri_offset", any},
    {settings, in::normal_dispatcher, "thousandth_to_full_file", any},

    {settings, in::small_dispatcher, "additional_connect", {0, 60000}},
    {settings, in::small_dispatcher, "min_big_block_len", {1, 1048576}},
    {settings, in::small_dispatcher, "to_finish_len_percent", {0, 100}},
    {settings, in::small_dispatcher, "multiplicator_for_expect_len", {0, 100}},
    {settings, in::small_dispatcher, "p2p_min_block_len", {1, 1048576}},
    {settings, in::small_dispatcher, "max_overlap_count", {0, 100}},
    {settings, in::small_dispatcher, "permit_overlap_download", flag},

    {settings, in::dispatch, "output_dispatch_stat", flag},
    {settings, in::dispatch, "output_dispatch_stat_path", text},

    {settings, in::debug, "ignore_user_set_speed", flag},
    {settings, in::debug, "is_diagnose_mode", flag},

    {settings, in::data_output_helper, "flush_size", any},
    {settings, in::data_output_helper, "forbid_product", any},

    {statistics, in::connect_dispatchers, "bandwidth_division_small_middle", {100, 5000}},
    {statistics, in::connect_dispatchers, "max_open_once_limit_small_bandwidth", {5, 50}},
    {statistics, in::connect_dispatchers, "max_open_once_limit_middle_bandwidth", {5, 50}},
    {statistics, in::connect_dispatchers, "max_open_once_limit_large_bandwidth", {5, 500}},
    {statistics, in::connect_dispatchers, "default_open_pipe_count_on_task_start", {5, 500}},
    {statistics, in::connect_dispatchers, "new_pipe_count_base_inc_delta_slow", {5, 20}},
    {statistics, in::connect_dispatchers, "new_pipe_count_base_inc_delta_fast", {5, 20}},
    {statistics, in::connect_dispatchers, "new_pipe_count_base_dec_delta_slow", {5, 20}},
    {statistics, in::connect_dispatchers, "new_pipe_count_base_dec_delta_fast", {5, 20}},
    {statistics, in::connect_dispatchers, "very_fast_down_speed", {1048576, 1048576000}},
    {statistics, in::connect_dispatchers, "accept_lowest_speed_lower_bound", {1024, 10240}},
    {statistics, in::connect_dispatchers, "accept_lowest_speed_upper_bound", {1024, 20480}},
    {statistics, in::connect_dispatchers, "normal_pipe_reopen_interval", {10, 60}},
    {statistics, in::connect_dispatchers, "max_normal_pipe_reopen_interval", {10, 300}},
    {statistics, in::connect_dispatchers, "not_support_range_pipe_reopen_interval", {10, 600}},
    {statistics, in::connect_dispatchers, "max_fail_times_score", {500, 10000}},
    {statistics, in::connect_dispatchers, "net_stat_recovery_mode_reserve_pipe_num", {1, 10}},

    {statistics, in::connect_dispatchers, "dead_link_percent", any},
    {statistics, in::connect_dispatchers, "max_new_server_open_once_limit", any},
    {statistics, in::connect_dispatchers, "max_open_once_on_server", any},
    {statistics, in::connect_dispatchers, "max_reserved_pipe_count_base", any},
    {statistics, in::connect_dispatchers, "strong_link_percent", any},
    {statistics, in::member_cdn_dispatcher, "use_member_dispatch", flag},

    {statistics, in::global_dispatcher, "min_reserve_tracker_peer", {2, 30}},
    {statistics, in::global_dispatcher, "max_reserve_tracker_peer", {5, 50}},
    {statistics, in::global_dispatcher, "hyper_speed_mode_pipe_limit", {0, 200}},

    {statistics, in::autonomous_lan, "network_condition", any},

    {statistics, in::bandwidth_detector, "local_history_bandwidth", any},
};

// Words the demand of an integer rule for the error message. {100, 60000} gives "must be from 100
// to 60000", and {1, no_limit} gives "must be from 1 to 4294967295, or -1 for no limit".
std::string range_text(const value_rule& rule) {
    // Has to come before the general case: `any` also ends at `no_limit`, and would otherwise be
    // told with a remark about -1, which already lies within its range.
    if (rule == any) return "must fit in 32 bits";
    std::string demand = "must be from " + std::to_string(rule.min) + " to " + std::to_string(rule.max);
    return rule.max == no_limit ? demand + ", or -1 for no limit" : demand;
}

// Tests the kind first, then the range. The kind must match exactly, although the store lets
// integers and booleans stand in for each other: 1 is refused for a boolean key, and true for an
// integer key.
void check_value(const std::string& path, const value_rule& rule, const stored_value& value) {
    // Only builds the exception; each caller has to throw it.
    const auto fault = [&](const std::string& demand) { return scenario_error(path + ": " + demand); };
    switch (rule.kind) {
    case value_kind::boolean:
        if (!std::holds_alternative<bool>(value)) throw fault("must be true or false");
        return;
    case value_kind::text:
        if (!std::holds_alternative<std::string>(value)) throw fault("must be a text");
        return;
    // Integers alone go on to the range test below; the other two kinds are settled inside the
    // switch.
    case value_kind::integer: break;
    }
    // `get_if` gives null for another kind of value, where `std::get` would throw an exception
    // that does not name the key.
    const i64* number = std::get_if<i64>(&value);
    if (number == nullptr) throw fault("must be a whole number");
    // Lets -1 through below the range's bottom, but only where the top is `no_limit`. With {1,
    // no_limit}, -1 passes and 0 fails; with {0, 3600}, -1 fails like any other value below 0.
    const bool is_no_limit = *number == -1 && rule.max == no_limit;
    // Both bounds belong to the range. The comparison is made in 64 bits, so 4294967296 is refused
    // under `no_limit` instead of wrapping round to 0.
    if (!is_no_limit && (*number < rule.min || *number > rule.max)) throw fault(range_text(rule));
}

// Scans the table for the first row that fits, and returns a pointer into it, or null. With a null
// `key` it only answers whether the store has the section at all, and which row comes back then
// has no meaning. The section must take part in the match because a key name can recur with
// another rule: `multiplicator_for_expect_len` may be 0 in `small_dispatcher`, but starts at 1 in
// `normal_dispatcher`.
const module_key* find_key(value_store_kind store, const std::string& section, const std::string* key) {
    const auto* found = std::find_if(std::begin(keys), std::end(keys), [&](const module_key& each) {
        // Both comparisons have a `std::string` on one side, so they compare the characters and
        // not the addresses. The store counts too: `bandwidth_detector` is a section of the
        // statistics, and unknown among the settings.
        return each.store == store && std::ranges::find(each.sections, section) != each.sections.end() &&
               (key == nullptr || each.key == *key);
    });
    // The end of the table becomes null, so that callers can test the result without knowing the
    // table.
    return found == std::end(keys) ? nullptr : found;
}

// `name` is the word that starts the path in messages, while `store` picks the rows; the two must
// be passed to match. The maps iterate in sorted order, so of several faults the one told is the
// first by name, not the first in the file. An empty table passes.
void check_store(const char* name, value_store_kind store, const value_table& table) {
    for (const auto& [section, values] : table) {
        const std::string path = std::string(name) + "." + section;
        // Comes before the loop over the keys, so that a misspelt section is named as such and not
        // through its first key. It also catches a section that has no keys, which the inner loop
        // would pass over.
        if (find_key(store, section, nullptr) == nullptr) throw scenario_error(path + ": unknown section");
        for (const auto& [key, value] : values) {
            // A fresh copy for each key, since `path` has to stay the section's own:
            // "settings.env" becomes "settings.env.user_download_speed_limit" for one key and must
            // not grow with the next.
            std::string key_path = path;
            key_path.append(".").append(key);
            const module_key* found = find_key(store, section, &key);
            if (found == nullptr) throw scenario_error(key_path + ": unknown key");
            // `found` is not null here, and its rule belongs to this very section and store, so
            // the range tested is the right one where a name occurs more than once.
            check_value(key_path, found->rule, value);
        }
    }
}

} // namespace

// A view of the constant table, good for the whole run; the caller owns nothing.
std::span<const module_key> module_keys() { return keys; }

// The settings go first, so a plan with faults in both stores is told only of the one in its
// settings.
void check_module_values(const scenario& plan) {
    check_store("settings", settings, plan.settings);
    check_store("statistics", statistics, plan.statistics);
}

} // namespace rangeherd::host
