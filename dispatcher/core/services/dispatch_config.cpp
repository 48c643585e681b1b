#include "dispatcher/core/services/dispatch_config.h"

#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/setting.h"

#include <optional>

namespace rangeherd {
namespace {

constexpr string_ref section = "dispatch_config";

// Times stay clear of the 32-bit wrap of their milliseconds, and a bandwidth of its bytes.
constexpr value_range seconds{1, 3600};
constexpr value_range milliseconds{0, 3'600'000};
constexpr value_range bandwidth{1, 4 * MiB - 1}; // KiB/s
constexpr value_range score{0, 1'000'000};

constexpr setting_row<dispatch_config> rows[] = {
    {"speed_calc_sample_count", 5, {1, 60}, &dispatch_config::_speed_calc_sample_count},
    {"_avg_down_speed_calc_sample_count", 30, {1, 3600}, &dispatch_config::_avg_down_speed_calc_sample_count},
    {"peer_speed_calc_sample_count", 10, {1, 60}, &dispatch_config::_peer_speed_calc_sample_count},
    {"server_default_score", 1800, score, &dispatch_config::_server_default_score},
    {"peer_default_score", 580, score, &dispatch_config::_peer_default_score},
    {"same_nat_peer_default_score", 3000, score, &dispatch_config::_same_nat_peer_default_score},
    {"cdn_default_score", 1050, score, &dispatch_config::_cdn_default_score},
    {"bt_peer_default_score", 512, score, &dispatch_config::_bt_peer_default_score},
    {"emule_peer_default_score", 512, score, &dispatch_config::_emule_peer_default_score},
    {"calc_speed_pipe_score_fator", 256, {1, 1024}, &dispatch_config::_calc_speed_pipe_score_fator},
    {"decrease_score_fastor", 1, any_value, &dispatch_config::_decrease_score_fastor, KiB},
    {"calc_speed_score_factor", 10, any_value, &dispatch_config::_calc_speed_score_factor},
    {"max_retry_times", 15, {1, 1000}, &dispatch_config::_max_retry_times},
    {"max_retry_internal", 60, seconds, &dispatch_config::_max_retry_internal, ms_per_second},
    {"min_exp_retry_internal", 5, {0, 3600}, &dispatch_config::_min_exp_retry_internal, ms_per_second},
    {"max_exp_retry_internal", 255, seconds, &dispatch_config::_max_exp_retry_internal, ms_per_second},
    {"dispatch_period", 2, seconds, &dispatch_config::_dispatch_period, ms_per_second},
    {"max_pipe_count", 5000, {1, no_limit}, &dispatch_config::_max_pipe_count},
    {"max_res_count", 3000, {1, no_limit}, &dispatch_config::_max_res_count},
    {"retry_delay_base_factor", 5000, milliseconds, &dispatch_config::_retry_delay_base_factor},
    {"acc_cdn_retry_max_internal", 30000, milliseconds, &dispatch_config::_acc_cdn_retry_max_internal},
    {"origninal_default_thread_count", 5, {1, 1000}, &dispatch_config::_origninal_default_thread_count},
    {"original_default_retry_count", 35, {0, no_limit}, &dispatch_config::_original_default_retry_count},
    {"original_default_retry_wait_seconds", 5, {0, 3600}, &dispatch_config::_original_default_retry_wait_seconds},
    {"down_speed_calc_sample_count", 5, {1, 3600}, &dispatch_config::_down_speed_calc_sample_count},
    {"same_nat_peer_retry_time", 5000, milliseconds, &dispatch_config::_same_nat_peer_retry_time},
    {"max_pipe_on_same_host", 10, {1, 1000}, &dispatch_config::_max_pipe_on_same_host},
    {"strong_link_define", 50, any_value, &dispatch_config::_strong_link_define},
    {"default_task_link_rank", 255, {0, 255}, &dispatch_config::_default_task_link_rank},
    {"task_start_thresh_time", 10, any_value, &dispatch_config::_task_start_thresh_time, ms_per_second},
    {"high_speed_cmp_max_percent", 70, any_value, &dispatch_config::_high_speed_cmp_max_percent},
    {"low_speed_cmp_max_percent", 10, any_value, &dispatch_config::_low_speed_cmp_max_percent},
    {"fast_down_speed_cmp_bandwith_percent", 70, any_value, &dispatch_config::_fast_down_speed_cmp_bandwith_percent},
    {"normal_down_speed_cmp_bandwith_percent", 40, any_value,
     &dispatch_config::_normal_down_speed_cmp_bandwith_percent},
    {"server_usable_score_define", 6, {0, 255}, &dispatch_config::_server_usable_score_define},
    {"max_connected_peer_count", 300, any_value, &dispatch_config::_max_connected_peer_count},
    {"peer_default_len_per", 128, any_value, &dispatch_config::_peer_default_len_per, KiB},
    {"abandon_dispatch_period", 8, any_value, &dispatch_config::_abandon_dispatch_period, ms_per_second},
    {"max_peer_used_count", 3000, any_value, &dispatch_config::_max_peer_used_count},
    {"hot_vindex_resource_cnt", 200, {1, no_limit}, &dispatch_config::_hot_vindex_resource_cnt},
    {"max_recv_data_internal_ftp", 10, seconds, &dispatch_config::_max_recv_data_internal_ftp, ms_per_second},
    {"max_recv_data_internal_http", 5, seconds, &dispatch_config::_max_recv_data_internal_http, ms_per_second},
    {"default_bandwidth", 50, bandwidth, &dispatch_config::_default_bandwidth, KiB},
    {"min_bandwidth", 20, bandwidth, &dispatch_config::_min_bandwidth, KiB},
    {"max_bandwidth", 524288, bandwidth, &dispatch_config::_max_bandwidth, KiB},
    {"max_speed_tracer_time_cycle", 15, {1, 3600}, &dispatch_config::_max_speed_tracer_time_cycle, ms_per_second},
    {"calc_task_speed_cycle", 1500, {0, 60000}, &dispatch_config::_calc_task_speed_cycle},
    {"max_open_once_limit", 10, any_value, &dispatch_config::_max_open_once_limit},
    {"default_res_level", 1, {0, 255}, &dispatch_config::_default_res_level},
    {"default_res_use_priority", 70, {0, 255}, &dispatch_config::_default_res_use_priority},
    {"one_block_finish_time_thresh", 3000, any_value, &dispatch_config::_one_block_finish_time_thresh},
    {"max_new_server_open_once_limit", 3, any_value, &dispatch_config::_max_new_server_open_once_limit},
    {"speed_trend_detector_long_time_sample_count", 10, any_value,
     &dispatch_config::_speed_trend_detector_long_time_sample_count},
    {"speed_trend_detector_short_time_sample_count", 4, any_value,
     &dispatch_config::_speed_trend_detector_short_time_sample_count},
    {"max_non_p2sp_pipes_count", 200, {1, no_limit}, &dispatch_config::_max_non_p2sp_pipes_count},
};

std::optional<dispatch_config> instance;

} // namespace

const dispatch_config& dispatch_config::get_instance() {
    if (!instance) instance.emplace().load();
    return *instance;
}

void dispatch_config::release() { instance.reset(); }

void dispatch_config::load() {
    load_settings(section, rows, *this);
    // Widened with its sign, so that -1 makes every file small.
    _small_file_size = sign_extended(setting::get_int(section, "small_file_size", 10 * MiB));
    _use_new_global_dispatcher_strategy = setting::get_bool(section, "use_new_global_dispatcher_strategy", false);
}

} // namespace rangeherd
