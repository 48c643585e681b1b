// When a pipe may connect, what a failure costs, and how a pipe is closed or let idle.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/pipe_log.h"

namespace rangeherd {
namespace {

constexpr u32 failures_per_delay_step = 4;
constexpr u32 max_timeout_factor = 3;

u32 retry_delay(const resource_wrapper& resource, u32 failures, origin_retry origin) {
    const dispatch_config& config = dispatch_config::get_instance();
    if (resource.is_origin_resource()) return saturate(u64{origin.wait_seconds} * ms_per_second);
    if (resource.is_same_nat_peer()) return config._same_nat_peer_retry_time;
    const u32 growing = saturate(u64{failures / failures_per_delay_step + 1} * config._retry_delay_base_factor);
    return resource.is_acc_cdn() ? std::min(growing, config._acc_cdn_retry_max_internal) : growing;
}

// 0 for the kinds that never time out.
u32 receive_time_limit(const resource_wrapper& resource) {
    const dispatch_config& config = dispatch_config::get_instance();
    if (resource.is_ftp() || resource.is_rtsp_or_mms()) return config._max_recv_data_internal_ftp;
    return resource.is_http() ? config._max_recv_data_internal_http : 0;
}

} // namespace

void data_pipe_wrapper::set_state(pipe_connect_state state) {
    if (has_left()) return;
    _connect_state = state;
    PIPE_LOG(debug, "pipe state set to ", state);
}

void data_pipe_wrapper::set_idle_cause(pipe_idle_cause idle_cause) {
    SKARNEL_ASSERT(idle_cause >= PIPE_IDLE_INIT && idle_cause <= LONGTIME_NO_DATA);
    _idle_cause = idle_cause;
}

void data_pipe_wrapper::open() {
    if (has_left() || _res_wrapper_ptr->is_pasv()) return;
    if (_is_opened) close();
    if (has_left()) return;

    if (_need_hyper_speed_mode) {
        const bool accepted = set_hyper_speed_mode(true);
        PIPE_LOG(info, accepted ? "success set_hyper_speed_mode TRUE" : "fail set_hyper_speed_mode TRUE");
        if (has_left()) return;
    }
    ++_open_times;
    _last_open_tick = tick_count();
    if (is_at_retry_limit()) {
        _connect_state = IDLE;
        return;
    }
    PIPE_LOG(debug, "pipe opened. state: ", connect_state_name());
    _connect_state = TL_CONNECTING;
    _is_tl_begin_notified = false;
    _is_opened = true;
    _inner_ptr->Open();
    PIPE_LOG(debug, "exit open pipe state: ", connect_state_name());
}

bool data_pipe_wrapper::is_at_retry_limit() const {
    const u32 failures = get_fail_count();
    if (_res_wrapper_ptr->is_origin_resource()) {
        const u32 limit = _dispatch_ptr->set_info().get_origin_retry().count;
        if (limit == 0 || failures < limit) return false;
        PIPE_LOG(debug, "origin pipe reach max retry ! ori_max_retry: ", limit, " fail_count: ", failures);
        return true;
    }
    const u32 limit = dispatch_config::get_instance()._max_retry_times;
    if (failures < limit) return false;
    PIPE_LOG(debug, "normal pipe reach max retry ! _max_retry_times: ", limit, " fail_count: ", failures);
    return true;
}

void data_pipe_wrapper::close() {
    if (!_is_opened) {
        PIPE_LOG(info, "close called but pipe not opened.");
        return;
    }
    clear_range_sets();
    PIPE_LOG(debug, "clear all range_queues of pipe ");
    PIPE_LOG(debug, "close pipe . state: ", connect_state_name());
    _is_opened = false;
    _is_recv_tick_valid = false;
    _inner_ptr->Close();
    become_idle();
    _need_hyper_speed_mode = false;
    set_hyper_speed_mode(false);
}

void data_pipe_wrapper::become_idle() {
    _connect_state = IDLE;
    _last_close_tick = tick_count();
    _is_recv_tick_valid = false;
    _is_measuring = false;
    _is_speed_known = false;
    _recv_bytes = _phase_recv_bytes = 0;
}

void data_pipe_wrapper::let_pipe_idle() {
    if (has_left()) return;
    if (_is_reserved) {
        PIPE_LOG(debug, "pipe:[", this, "] is_reserved up and down can't be idle...");
        return;
    }
    if (_res_wrapper_ptr->is_server() && !can_reconnect()) {
        PIPE_LOG(debug, "pipe:[", this, "] can't be idle...");
        return;
    }
    PIPE_LOG(debug, "let pipe:[", this, "] idle,pipe is:", pipe_brief(), " _recv_bytes:", _recv_bytes,
             " _pipe_speed:", _pipe_speed, " _phase_avg_speed:", _phase_avg_speed,
             " all_range_length:", _can_download_ranges.all_range_length(),
             " is_tracker_peer():", _res_wrapper_ptr->is_tracker_peer());
    close();
    set_idle_cause(LET_IDLE);
}

bool data_pipe_wrapper::can_reconnect() const { return !has_left() && _inner_ptr->CanReconnect() == S_OK; }

u32 data_pipe_wrapper::get_fail_count() const {
    return _tl_fail_times + _al_fail_times + _data_fail_times + _connect_timeout_times;
}

u32 data_pipe_wrapper::get_connect_time() const {
    if (!is_known(_tl_connect_time) || !is_known(_al_connect_time) || _res_wrapper_ptr->is_pasv()) return unknown_time;
    return _tl_connect_time + _al_connect_time;
}

std::optional<u32> data_pipe_wrapper::get_last_recv_data_tick() const {
    return _is_recv_tick_valid ? std::optional(_last_recv_data_tick) : std::nullopt;
}

void data_pipe_wrapper::count_failure() {
    const auto count = [this](u32& counter, pipe_idle_cause cause, const char* text) {
        ++counter;
        set_idle_cause(cause);
        PIPE_LOG(debug, text, " res: ", _res_wrapper_ptr->dump_res(), " total: ", get_fail_count());
    };
    if (_connect_state == TL_CONNECTING) {
        ++_connect_fail_count;
        count(_tl_fail_times, TL_CONNECT_FAILED, "transfer_layer connect failed. ");
    } else if (_connect_state == AL_CONNECTING) {
        ++_connect_fail_count;
        count(_al_fail_times, AL_CONNECT_FAILED, "app_layer connect failed. ");
    } else if (_connect_state == CONNECTED) {
        count(_data_fail_times, DATA_TRANSFER_FAILED, "data transfer failed.");
    }
}

void data_pipe_wrapper::add_timeout_and_delay() {
    if (has_left()) return;
    ++_connect_timeout_times;
    update_can_conn_tick();
}

void data_pipe_wrapper::update_can_conn_tick() {
    u32 delay = retry_delay(*_res_wrapper_ptr, get_fail_count(), _dispatch_ptr->set_info().get_origin_retry());
    delay = max_known(delay, exp_retry_interval());
    if (!_res_wrapper_ptr->is_emule_peer())
        delay = std::min(delay, dispatch_config::get_instance()._max_retry_internal);
    _can_conn_tick = tick_count() + delay;
    PIPE_LOG(debug, " can_conn_tick delay: ", delay);
}

u32 data_pipe_wrapper::exp_retry_interval() const {
    u32 wish = unknown_time;
    _res_wrapper_ptr->get_inner_res()->GetExpRetryInterval(&wish);
    if (!is_known(wish)) return wish;
    PIPE_LOG(debug, " exp retry internal hit: ", wish);
    const dispatch_config& config = dispatch_config::get_instance();
    return std::min(std::max(wish, config._min_exp_retry_internal), config._max_exp_retry_internal);
}

bool data_pipe_wrapper::is_long_time_no_recv_data() const {
    if (!_is_recv_tick_valid || !is_connected()) return false;
    const u32 limit = receive_time_limit(*_res_wrapper_ptr);
    PIPE_LOG(debug, "max_time:", limit, " _connect_timeout_times:", _connect_timeout_times, " now_tick:", tick_count(),
             " _last_recv_data_tick:", _last_recv_data_tick);

    // Each time-out in a row earns the pipe more patience.
    const u32 factor = std::min(_connect_timeout_times + 1, max_timeout_factor);
    const u32 silence = elapsed_since(_last_recv_data_tick);
    if (limit == 0 || silence <= u64{factor} * limit) return false;
    PIPE_LOG(debug, "timeout pipe ", silence, " max_time: ", limit, " time_out_times: ", factor);
    return true;
}

// A TCP connect that has ended makes room for another, which need not wait for the next global tick.
void data_pipe_wrapper::report_tcp_connect_end() {
    if (!has_left() && is_tcp()) _dispatch_ptr->request_early_global_dispatch();
}

com_ptr<IP2pDataPipe2> data_pipe_wrapper::hyper_speed_face() const {
    if (!_is_attached) return {};
    auto face = query<IP2pDataPipe2>(*_inner_ptr);
    if (!face) {
        PIPE_LOG(debug, "pDataPipe->QueryInterface(IID_IP2pDataPipe2,(void**)&p2p_pipe) not suceed,"
                        "pDataPipe is not p2p pipe");
    }
    u32 ignored = 0;
    return face && face->IsHyperSpeedMode(&ignored) == S_OK ? face : com_ptr<IP2pDataPipe2>();
}

bool data_pipe_wrapper::can_query_hyper_speed_mode() const { return static_cast<bool>(hyper_speed_face()); }

bool data_pipe_wrapper::set_hyper_speed_mode(bool on) {
    const auto face = hyper_speed_face();
    return face && _is_attached && face->SetHyperSpeedMode(on) == S_OK;
}

bool data_pipe_wrapper::is_hyper_speed_mode() const {
    if (is_idle()) return false;
    const auto face = query<IP2pDataPipe2>(*_inner_ptr);
    PIPE_LOG(debug,
             " _inner_ptr->QueryInterface(IID_IP2pDataPipe2,(void**)&p2p_pipe); return:", face ? S_OK : E_NOINTERFACE,
             " pipe info:", pipe_brief());
    if (!face) return false;
    u32 is_on = 0;
    const HRESULT result = face->IsHyperSpeedMode(&is_on);
    PIPE_LOG(debug, " p2p_pipe->IsHyperSpeedMode(&is_in_speed_mode); return:", result, " is_in_speed_mode:", is_on);
    return result == S_OK && is_on == 1;
}

} // namespace rangeherd
