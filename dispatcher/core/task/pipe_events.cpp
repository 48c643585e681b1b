// What the host reports on a pipe.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/core/task/pipe_log.h"

#define LOG_EVENT(name)                                                                                                \
    PIPE_LOG(debug, " enter ", name, "  dispatch_ptr: ", _dispatch_ptr);                                               \
    PIPE_LOG_ON_EXIT(debug, " exit ", name, " ")

namespace rangeherd {

// The handler gets the task's dispatcher face, which stays valid even if the pipe leaves meanwhile.
template <class Handler>
HRESULT data_pipe_wrapper::handle_event(Handler handler) try {
    const call_scope scope;
    if (!has_left()) handler(_dispatch_ptr->as_dispatcher());
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT data_pipe_wrapper::notify_open() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_open");
        task.notify_open(this);
    });
}

HRESULT data_pipe_wrapper::notify_close() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_close");
        task.notify_close(this);
    });
}

HRESULT data_pipe_wrapper::notify_connect_begin() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_connect_begin");
        _connect_state = TL_CONNECTING;
        _is_tl_begin_notified = true;
        _tl_begin_tick = tick_count();
        _is_tl_connected = false;
        task.notify_connect_begin(this);
    });
}

HRESULT data_pipe_wrapper::notify_connect_ok() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_connect_ok");
        record_connect_ok();
        task.notify_connect_ok(this);
        _is_measuring = false;
        report_tcp_connect_end();
    });
}

void data_pipe_wrapper::record_connect_ok() {
    // The connect may have begun before the pipe was adopted, or before the module last closed it.
    const bool was_closed = _open_times > (_is_opened ? 1 : 0);
    _is_tl_connected = _connect_state == TL_CONNECTING && _is_tl_begin_notified;
    if (!_is_tl_connected && (_is_adopted || was_closed)) {
        PIPE_LOG(info, "connect ok without its begin. state: ", connect_state_name());
        return;
    }
    MISTAKE_ASSERT(_connect_state == TL_CONNECTING && _is_tl_begin_notified,
                   "notify_connect_ok without notify_connect_begin since the last Open or notify_reconnect, or after "
                   "notify_handshake_begin",
                   concat("pipe ", pipe_brief(), " in state ", connect_state_name()));
    _tl_connect_time = elapsed_since(_tl_begin_tick);
}

HRESULT data_pipe_wrapper::notify_handshake_begin() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_handshake_begin");
        _connect_state = AL_CONNECTING;
        _is_al_begin_notified = true;
        _al_begin_tick = tick_count();
        task.notify_handshake_begin(this);
    });
}

HRESULT data_pipe_wrapper::notify_handshake_ok() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_handshake_ok");
        if (_is_tl_connected) _connect_cost += _tl_connect_time;
        if (std::exchange(_is_al_begin_notified, false)) {
            _al_connect_time = elapsed_since(_al_begin_tick);
            _connect_cost += _al_connect_time;
        }
        ++_connect_count;
        begin_transfer();
        _connect_state = CONNECTED;
        task.notify_handshake_ok(this);
    });
}

void data_pipe_wrapper::begin_transfer() {
    _transfer_start_tick = _phase_start_tick = _last_recv_data_tick = _last_active_tick = tick_count();
    _tl_fail_times = _al_fail_times = _data_fail_times = _connect_timeout_times = 0;
    _recv_bytes = _phase_recv_bytes = 0;
    _is_recv_tick_valid = true;
    _is_first_recv_pending = true;
}

HRESULT data_pipe_wrapper::notify_reconnect() {
    return handle_event([this](dispatcher& task) {
        LOG_EVENT("notify_reconnect");
        _is_tl_connected = false;
        _is_tl_begin_notified = false;
        task.notify_reconnect(this);
        _is_recv_tick_valid = false;
        _is_measuring = false;
    });
}

HRESULT data_pipe_wrapper::notify_failure(u32 error_no) {
    return handle_event([&](dispatcher& task) {
        PIPE_LOG(debug, " enter notify_failure error_no: ", error_no, " state: ", _connect_state,
                 " dispatch_ptr: ", _dispatch_ptr);
        PIPE_LOG_ON_EXIT(debug, "exit notify_failure");
        count_failure();
        update_can_conn_tick();
        if (get_fail_count() >= dispatch_config::get_instance()._max_retry_times)
            _res_wrapper_ptr->decrease_max_pipe_count();
        if (_connect_state == TL_CONNECTING) report_tcp_connect_end();

        const bool host_opened_it = _is_adopted && !_is_opened;
        close();
        if (host_opened_it) {
            clear_range_sets();
            become_idle();
        }
        if (!has_left()) task.notify_failure(this, error_no);
    });
}

HRESULT data_pipe_wrapper::OnRecvData(u64 pos, u64 length) {
    return handle_event([&](dispatcher& task) {
        ++_recv_data_times;
        PIPE_LOG(debug, "OnRecvData() dispatch_ptr: ", _dispatch_ptr);
        _download_bytes += length;
        total_download_bytes += length;

        const u32 now = tick_count();
        _speed_window.add_bytes(length, now, !std::exchange(_is_measuring, true));
        _silence.on_answer();
        task.recv_data_success(this, {pos, length});

        if (std::exchange(_is_first_recv_pending, false)) {
            _time_before_transfer += now - _transfer_start_tick;
            PIPE_LOG(info, "set time before tranfer to ", _time_before_transfer);
        } else {
            _transfer_time += now - _last_recv_data_tick;
        }
        _is_recv_tick_valid = true;
        _last_recv_data_tick = _last_active_tick = now;
        _recv_bytes += length;
        _phase_recv_bytes += length;
        PIPE_LOG(debug, "exit OnRecvData() dispatch_ptr: ", _dispatch_ptr);
    });
}

HRESULT data_pipe_wrapper::OnSendData(u64 pos, u64 length) {
    return handle_event([&](dispatcher& task) {
        const range data{pos, length};
        PIPE_LOG(debug, "enter OnSendData() ", data.to_string(), " dispatch_ptr: ", _dispatch_ptr);
        PIPE_LOG_ON_EXIT(debug, " exit OnSendData ");
        _upload_bytes += length;
        _last_send_data_tick = tick_count();
        task.send_data_success(this, data);
    });
}

HRESULT data_pipe_wrapper::OnNeedAssignRanges() {
    return handle_event([this](dispatcher& task) {
        PIPE_LOG(trace, "enter OnNeedAssignRanges() dispatch_ptr: ", _dispatch_ptr);
        PIPE_LOG_ON_EXIT(trace, "exit OnNeedAssignRanges()");
        task.request_assign_range(this);
    });
}

HRESULT data_pipe_wrapper::OnRecvDataDiscard(u64 pos, u64 length) {
    return handle_event([&](dispatcher& task) {
        const range data{pos, length};
        PIPE_LOG(trace, "enter OnRecvDataDiscard() ", data.to_string(), " dispatch_ptr: ", _dispatch_ptr);
        PIPE_LOG_ON_EXIT(trace, " exit OnRecvDataDiscard ");
        _discard_bytes += length;
        task.recv_data_discard(this, data);
    });
}

} // namespace rangeherd
