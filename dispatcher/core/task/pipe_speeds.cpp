// The figures by which the dispatchers judge a pipe.
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr u32 max_speed_window_ms = 15'000;

// A speed from an earlier download counts for a tenth of a measured one.
constexpr u32 experience_discount = 10;

u32 score_of_speed(u32 speed) { return speed / KiB * dispatch_config::get_instance()._calc_speed_pipe_score_fator; }

u32 score_before_measuring(const resource_wrapper& resource) {
    const dispatch_config& config = dispatch_config::get_instance();
    if (resource.is_server()) {
        const u32 experience = resource.get_experience_speed();
        return is_known(experience) ? score_of_speed(experience) / experience_discount : config._server_default_score;
    }
    if (resource.is_cdn()) return config._cdn_default_score;
    if (resource.is_same_nat_peer()) return config._same_nat_peer_default_score;
    if (resource.is_emule_peer()) return config._emule_peer_default_score;
    if (resource.is_bt_peer()) return config._bt_peer_default_score;
    return config._peer_default_score;
}

} // namespace

u32 data_pipe_wrapper::base_score() const {
    if (dispatch_config::get_instance()._use_new_global_dispatcher_strategy)
        return _res_wrapper_ptr->res_use_priority() * _res_wrapper_ptr->res_level();
    return is_known(_pipe_speed) ? score_of_speed(_pipe_speed) : score_before_measuring(*_res_wrapper_ptr);
}

// Every failure since the last handshake halves the score.
void data_pipe_wrapper::calc_pipe_score() {
    const u32 failures = get_fail_count();
    _score = failures < 32 ? base_score() >> failures : 0;
}

void data_pipe_wrapper::update_pipe_speed() {
    _phase_avg_speed = unknown_speed;
    _transfer_avg_speed = 0;
    if (!is_connected()) return;
    if (_uncomplete_ranges.empty()) { // a pipe without work is not slow
        _is_measuring = false;
        return;
    }
    if (!std::exchange(_is_measuring, true)) _speed_window.add_bytes_now(0, true);
    _speed_window.roll_forward();
    if (_speed_window.is_full()) {
        _pipe_speed = _speed_window.get_speed();
        _is_speed_known = true;
    }
    const u32 now = tick_count();
    update_max_speeds(now);
    update_average_speeds(now);
}

void data_pipe_wrapper::update_max_speeds(u32 now) {
    _max_speed = max_known(_max_speed, _pipe_speed);
    if (now - _window_start_tick >= max_speed_window_ms) {
        _last_window_max_speed = std::exchange(_cur_window_max_speed, unknown_speed);
        _window_start_tick = now;
    }
    _cur_window_max_speed = max_known(_cur_window_max_speed, _pipe_speed);
}

void data_pipe_wrapper::update_average_speeds(u32 now) {
    if (now != _transfer_start_tick) _transfer_avg_speed = speed_of(_recv_bytes, now - _transfer_start_tick);

    const u32 phase_time = now - _phase_start_tick;
    if (phase_time > dispatch_config::get_instance()._speed_calc_sample_count * ms_per_second)
        _phase_avg_speed = speed_of(_phase_recv_bytes, phase_time);
    _phase_max_speed = max_known(_phase_max_speed, _phase_avg_speed);
    _phase_min_speed = min_known(_phase_min_speed, _phase_avg_speed);
}

bool data_pipe_wrapper::is_speed_sample_ready() const {
    const u32 elapsed = get_transfer_elapsed();
    return is_known(elapsed) && elapsed > measuring_seconds() * ms_per_second;
}

// Work given since the last refresh of its ranges counts too: the copy of them still reads empty until then.
std::optional<u32> data_pipe_wrapper::time_out_of_use() const {
    if (!is_connected() || !_uncomplete_ranges.empty()) return std::nullopt;
    u32 time = std::min(elapsed_since(_last_recv_data_tick), elapsed_since(_last_send_data_tick));
    if (const std::optional<u32> asked = _silence.unanswered_for()) time = std::min(time, *asked);
    return time;
}

void data_pipe_wrapper::reset_phase_speed() {
    _phase_start_tick = tick_count();
    _phase_recv_bytes = 0;
    _phase_max_speed = _phase_min_speed = unknown_speed;
}

u32 data_pipe_wrapper::get_avg_speed() const {
    const u32 seconds = elapsed_since(_create_tick) / ms_per_second;
    return seconds != 0 ? saturate(_download_bytes / seconds) : 0;
}

void data_pipe_wrapper::refresh_updown_speed() {
    if (_p2p_pipe_info_ptr && !has_left()) {
        // A host that cannot tell leaves the speeds that it told last.
        _p2p_pipe_info_ptr->GetDownloadSpeed(&_p2p_down_speed);
        _p2p_pipe_info_ptr->GetUploadSpeed(&_p2p_up_speed);
    } else {
        update_pipe_speed();
        _p2p_down_speed = known_or(_pipe_speed, 0);
        _p2p_up_speed = 0;
    }
    // By the speed of both directions first, by the bytes moved second.
    _up_and_down_score = (u64{_p2p_down_speed + _p2p_up_speed} << 32) + _upload_bytes + _download_bytes;
}

} // namespace rangeherd
