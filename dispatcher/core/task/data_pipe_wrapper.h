#pragma once

#include "dispatcher/core/base/speed_window.h"
#include "dispatcher/core/com/UnknownBase.h"
#include "dispatcher/core/task/resource_wrapper.h"
#include "dispatcher/core/task/silence_meter.h"

#include <optional>

namespace rangeherd {

class stat_pipe;

enum pipe_connect_state : u32 {
    CONNECT_WAITING, // waiting for the global dispatcher to open it
    TL_CONNECTING,   // transport connect
    AL_CONNECTING,   // handshake
    CONNECTED,
    IDLE, // closed, or not allowed to open
};

enum pipe_idle_cause : u32 {
    PIPE_IDLE_INIT,
    LET_IDLE,
    TL_CONNECT_FAILED,
    AL_CONNECT_FAILED,
    DATA_TRANSFER_FAILED,
    LONGTIME_NO_DATA,
};

// The bytes received on all pipes since Init.
inline u64 total_download_bytes = 0;

// The module's view of one connection: its state, failures, speeds and ranges. It follows the host's events and
// passes them on to its task. Whatever calls the host may be called back, and may find the pipe gone afterwards.
class data_pipe_wrapper : public com_object<IDataPipeEvents> {
public:
    data_pipe_wrapper(IDataPipe* pipe, resource_wrapper* resource, wrapper_owner* owner);

    // The resource attaches a wrapper once it is whole and registered. A pipe that it drops leaves the task first,
    // and from then on ignores events; it can still be closed until it is detached.
    void attach();
    void leave_task();
    void detach();

    // For a pipe that the host made, and may have begun to connect or even connected.
    void mark_adopted(bool connected);

    // Dropped by its resource. Until the `call_scope` ends it reads as an idle pipe with empty sets, and whatever
    // would reach the host's pipe does nothing.
    bool has_left() const { return _dispatch_ptr == nullptr; }

    IDataPipe* get_inner_pipe() const { return _inner_ptr.get(); }
    resource_wrapper* get_res_wrapper() const { return _res_wrapper_ptr; }
    const std::string& get_res_id() const { return _res_wrapper_ptr->get_res_id(); }
    bool is_tcp() const;
    bool is_udt_p2p() const { return _res_wrapper_ptr->is_p2p_peer() && !is_tcp(); }
    bool is_seed() const;

    // The host name under which a server's pipe is counted. The resource's own may change on a redirect.
    std::string& counted_host() { return _counted_host; }

    // Events (pipe_events.cpp)
    HRESULT RANGEHERD_CALL notify_open() override;
    HRESULT RANGEHERD_CALL notify_close() override;
    HRESULT RANGEHERD_CALL notify_connect_begin() override;
    HRESULT RANGEHERD_CALL notify_connect_ok() override;
    HRESULT RANGEHERD_CALL notify_handshake_begin() override;
    HRESULT RANGEHERD_CALL notify_handshake_ok() override;
    HRESULT RANGEHERD_CALL notify_reconnect() override;
    HRESULT RANGEHERD_CALL notify_failure(u32 error_no) override;
    HRESULT RANGEHERD_CALL OnRecvData(u64 pos, u64 length) override;
    HRESULT RANGEHERD_CALL OnSendData(u64 pos, u64 length) override;
    HRESULT RANGEHERD_CALL OnNeedAssignRanges() override;
    HRESULT RANGEHERD_CALL OnRecvDataDiscard(u64 pos, u64 length) override;

    // Connection (pipe_connection.cpp)
    pipe_connect_state get_connect_state() const { return _connect_state; }
    bool is_connected() const { return _connect_state == CONNECTED; }
    bool is_idle() const { return _connect_state == IDLE; }
    bool is_opened() const { return _is_opened; }
    void set_state(pipe_connect_state state);
    pipe_idle_cause get_pipe_idle_cause() const { return _idle_cause; }
    void set_idle_cause(pipe_idle_cause idle_cause);

    bool can_reconnect() const;
    void open();
    void close();
    void let_pipe_idle(); // refused for a reserved pipe and for a server that cannot reconnect

    u32 get_fail_count() const; // since the last handshake
    u32 get_connect_count() const { return _connect_count; }
    bool is_untried() const { return _connect_count == 0 && get_fail_count() == 0; }
    u32 get_connect_time() const;
    u32 get_can_conn_tick() const { return _can_conn_tick; }
    u32 get_last_close_tick() const { return _last_close_tick; }
    u32 get_transfer_elapsed() const { return elapsed_since(_transfer_start_tick); }
    std::optional<u32> get_last_recv_data_tick() const;
    bool is_long_time_no_recv_data() const;
    void add_timeout_and_delay();

    u32 get_reopen_count() const { return _reopen_count; }
    void inc_reopen_count() { ++_reopen_count; }
    void reset_reopen_count() { _reopen_count = 0; }

    bool is_reserved() const { return _is_reserved; }
    void set_reserved(bool reserved) { _is_reserved = reserved; }

    // The need for hyper-speed mode takes effect at the next `open`.
    bool need_hyper_speed_mode() const { return _need_hyper_speed_mode; }
    void set_need_hyper_speed_mode(bool need) { _need_hyper_speed_mode = need; }
    bool can_query_hyper_speed_mode() const;
    bool is_hyper_speed_mode() const;

    // Speeds (pipe_speeds.cpp). `update_pipe_speed` refreshes them; each may be unknown.
    void update_pipe_speed();
    u32 get_pipe_speed() const { return _pipe_speed; } // survives a close
    bool is_speed_known() const { return _is_speed_known; }
    bool is_speed_sample_ready() const;
    u32 get_window_speed() const { return _speed_window.get_speed(); }
    u32 get_max_speed() const { return _max_speed; }
    u32 get_recent_max_speed() const { return max_known(_last_window_max_speed, _cur_window_max_speed); }
    void reset_max_speed() { _max_speed = get_recent_max_speed(); }
    u32 get_transfer_avg_speed() const { return _transfer_avg_speed; }
    u32 get_phase_avg_speed() const { return _phase_avg_speed; }
    u32 get_phase_max_speed() const { return _phase_max_speed; }
    u32 get_phase_min_speed() const { return _phase_min_speed; }
    void reset_phase_speed();
    u32 get_avg_speed() const;
    u64 get_download_bytes() const { return _download_bytes; }
    u64 get_upload_bytes() const { return _upload_bytes; }
    u64 get_recv_bytes() const { return _recv_bytes; }
    u32 get_create_tick() const { return _create_tick; }

    const silence_meter& silence() const { return _silence; }
    void resume_silence(u32 total) { _silence.resume(total); }
    void update_silence() { _silence.update(_download_bytes + _discard_bytes, !_uncomplete_ranges.empty()); }
    // How long a connected pipe has had neither work nor data either way; empty while it has work or is not connected.
    std::optional<u32> time_out_of_use() const;

    void calc_pipe_score();
    u32 get_score() const { return _score; }

    void refresh_updown_speed();
    u32 get_up_speed() const { return _p2p_up_speed; }
    u64 get_up_and_down_score() const { return _up_and_down_score; }

    // Ranges (pipe_ranges.cpp). `init_pipe_dispatch_param` reads the sets and flags from the host.
    void init_pipe_dispatch_param(u64 file_size, bool need_alter_end, bool is_svr);
    const range_queue& can_download_ranges() const { return _can_download_ranges; }
    const range_queue& last_can_download_ranges() const { return _last_can_download_ranges; }
    const range_queue& uncomplete_ranges() const { return _uncomplete_ranges; }
    void set_uncomplete_ranges(range_queue ranges) { _uncomplete_ranges = std::move(ranges); } // the host is not told
    const range_queue& old_uncomplete_ranges() const { return _old_uncomplete_ranges; }
    bool is_uncomplete_ranges_empty() const { return _uncomplete_ranges.empty(); }
    bool is_downloading_range(const range& r) const { return _extra_ranges.is_overlap(r); }
    u64 expected_pos() const { return _expected_pos; }
    bool is_support_range() const { return _is_support_range; }
    bool is_force_full_range() const { return _is_force_full_range; }
    bool takes_ranges() const { return _is_support_range && !_is_force_full_range; } // it can fetch a part of the file
    bool is_svr() const { return _is_svr; }
    bool is_keep_alive() const { return _is_keep_alive && !(_is_svr && _res_wrapper_ptr->is_server()); }

    // Sorts and merges the sets read from the host, and cuts them off at `file_end`. The old set stays as it was read.
    void tidy_range_sets(u64 file_end);

    // Names the tidied `last_can_download_ranges`: no other pipe has this number, and it changes when they do.
    u64 holdings_version() const { return _holdings_version; }

    range_queue& prep_ranges() { return _prep_ranges; }
    const range_queue& prep_ranges() const { return _prep_ranges; }
    void apply_prep_ranges();

    // Cuts at the borders of the priority ranges, and leaves `uncomplete_ranges` to the next refresh.
    void change_ranges(const range_queue& ranges);

    // Hand the ranges over as they are, and record them as `uncomplete_ranges`.
    void assign_ranges(range_queue ranges);
    void add_ranges(range_queue ranges);

    u32 get_base_len() const;
    u32 get_min_expected_sum_length() const;
    void set_min_expected_sum_length(u32 length);

    // Progressive mode, in which a pipe takes its ranges from a job by itself.
    virtual void take_range();
    virtual void notify_recv_data(const range& data);
    virtual bool can_download();
    virtual std::string describe() const { return {}; }

    pipe_job* get_dispatch_job() const { return _dispatch_job_ptr; }
    void set_dispatch_job(pipe_job* job);
    void clear_vell_info();
    u32 get_last_take_tick() const { return _last_take_tick; } // 0 until a peer pipe has taken ranges

    void leave_job_queue();

    // Texts and statistics (pipe_dump.cpp)
    std::string connect_state_name() const;
    std::string pipe_brief() const;
    std::string dump_pipe() const;
    void fill_pipe_stat(stat_pipe& record) const;

protected:
    bool _is_background = false;
    u32 _last_active_tick = tick_count();
    u32 _last_take_tick = 0;
    u32 _saved_min_expected_len = 0; // the host pipe's own; 0: none saved

private:
    template <class Handler>
    HRESULT handle_event(Handler handler);
    u32 measuring_seconds() const;
    void record_connect_ok();
    void begin_transfer();
    void count_failure();
    bool is_at_retry_limit() const;
    void become_idle();
    void update_can_conn_tick();
    u32 exp_retry_interval() const;
    void report_tcp_connect_end();
    com_ptr<IP2pDataPipe2> hyper_speed_face() const; // empty unless the pipe has that mode
    bool set_hyper_speed_mode(bool on);
    u32 base_score() const;
    void update_max_speeds(u32 now);
    void update_average_speeds(u32 now);
    void clear_range_sets();

    com_ptr<IDataPipe> _inner_ptr;
    com_ptr<IP2pPipeInfo> _p2p_pipe_info_ptr;
    wrapper_owner* _dispatch_ptr;
    resource_wrapper* _res_wrapper_ptr;
    pipe_job* _dispatch_job_ptr = nullptr;
    std::string _counted_host;
    u32 _create_tick = tick_count();

    pipe_connect_state _connect_state = CONNECT_WAITING;
    pipe_idle_cause _idle_cause = PIPE_IDLE_INIT;
    bool _is_attached = false;
    bool _is_opened = false;
    bool _is_adopted = false;
    bool _is_reserved = false;
    bool _need_hyper_speed_mode = false;
    u32 _open_times = 0;
    u32 _reopen_count = 0;
    u32 _last_open_tick = 0;
    u32 _last_close_tick = no_tick;
    u32 _can_conn_tick = _create_tick;

    bool _is_tl_begin_notified = false;
    bool _is_tl_connected = false;
    bool _is_al_begin_notified = false;
    u32 _tl_begin_tick = 0;
    u32 _al_begin_tick = 0;
    u32 _tl_connect_time = unknown_time;
    u32 _al_connect_time = unknown_time;

    // Since the last handshake.
    u32 _tl_fail_times = 0;
    u32 _al_fail_times = 0;
    u32 _data_fail_times = 0;
    u32 _connect_timeout_times = 0;
    u32 _transfer_start_tick = 0;
    u64 _recv_bytes = 0;
    bool _is_first_recv_pending = false;
    bool _is_recv_tick_valid = false;
    u32 _last_recv_data_tick = _create_tick;
    u32 _last_send_data_tick = _create_tick;

    speed_window _speed_window;
    bool _is_measuring = false;
    bool _is_speed_known = false;
    u32 _pipe_speed = unknown_speed;
    u32 _max_speed = unknown_speed;
    u32 _transfer_avg_speed = unknown_speed;
    u32 _window_start_tick = _create_tick;
    u32 _last_window_max_speed = unknown_speed;
    u32 _cur_window_max_speed = unknown_speed;
    u32 _phase_start_tick = _create_tick;
    u64 _phase_recv_bytes = 0;
    u32 _phase_avg_speed = unknown_speed;
    u32 _phase_max_speed = unknown_speed;
    u32 _phase_min_speed = unknown_speed;
    silence_meter _silence;
    u32 _score = all_ones;
    u32 _p2p_down_speed = 0;
    u32 _p2p_up_speed = 0;
    u64 _up_and_down_score = 0;

    range_queue _can_download_ranges;
    range_queue _last_can_download_ranges;  // the last that were not empty
    std::optional<u64> _holdings_tidied_to; // the file end at which these two are known to be tidy
    u64 _holdings_version = 0;
    range_queue _uncomplete_ranges;
    range_queue _old_uncomplete_ranges; // as read, before clipping
    range_queue _extra_ranges;
    range_queue _prep_ranges;
    u64 _expected_pos = no_position;
    bool _is_support_range = false;
    bool _is_force_full_range = false;
    bool _is_keep_alive = false;
    bool _is_svr = false;

    // Over the wrapper's whole life.
    u64 _download_bytes = 0;
    u64 _upload_bytes = 0;
    u64 _discard_bytes = 0;
    u32 _recv_data_times = 0;
    u32 _connect_count = 0;
    u32 _connect_fail_count = 0;
    u32 _idle_count = 0;
    u32 _connect_cost = 0;
    u32 _time_before_transfer = 0;
    u32 _transfer_time = 0;
};

inline void drop_departed(pipe_list& pipes) { std::erase_if(pipes, std::mem_fn(&data_pipe_wrapper::has_left)); }

} // namespace rangeherd
