/*
 * Steers one download task, standing between the host, a periodic timer and the data pipes on one
 * side and interchangeable dispatchers on the other. get_dispatcher() first re-reads ranges and
 * size from the host's getters, then picks or builds the range dispatcher that suits the mode and
 * the task; get_connect_dispatcher() does the same for connections. Both work on one wrapper
 * manager and one speed calculator, and both answer null during a change of dispatchers or after
 * the last release. Replaced dispatchers are retired through the call scope, not deleted on the
 * spot. Play controls that must wait are kept in one slot per kind.
 */
#pragma once

#include "dispatcher/core/com/UnknownBase.h"
#include "dispatcher/core/services/timeout_handler.h"
#include "dispatcher/core/stat/stat_dispatch.h"
#include "dispatcher/core/task/bt_seed_file_info.h"
#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/core/task/down_speed_calculator.h"
#include "dispatcher/core/task/wrapper_manager.h"

#include <rangeherd/bridge.h>
#include <rangeherd/task.h>

#include <optional>

namespace rangeherd {

struct connect_task;

inline i32 dispatcher_bridge_count = 0;

// A mode switch, a new file order or a drag pulls the jobs from under a dispatcher, so it waits until none runs.
// Only the latest of each kind is kept: a host that steers from inside every ChangeRanges cannot pile them up.
struct play_controls {
    struct overlap_setting {
        bool is_permitted;
        u32 mode;
    };

    // Tests presence, not value: a drag to position 0 or an empty file order still counts as
    // waiting.
    bool empty() const { return !overlap && !file_order && !drag_position; }

    std::optional<overlap_setting> overlap;
    std::optional<std::vector<u32>> file_order;
    std::optional<u64> drag_position;
};

// One download task. It keeps the task's resources and pipes, chooses the dispatchers that fit the task at each
// moment, and passes them the requests of the host, the timer and the pipes, one at a time.
class dispatcher_bridge_imp final : public com_object<IVellControl2, IDispatcherBridge>,
                                    public dispatcher,
                                    public task_dispatcher,
                                    public timeout_handler,
                                    public dispatch_set_info_getter,
                                    public dispatch_gate,
                                    public wrapper_owner {
public:
    // None of the four may be null: the constructor calls through `info`, and the choice of a
    // dispatcher dereferences the getters without a test.
    dispatcher_bridge_imp(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                          IUncompleteRangesGetter* needed, ITaskInfoForDispatcher* info);
    ~dispatcher_bridge_imp() noexcept override;

    // Sources, pipes and the task's parameters (bridge_host_methods.cpp)
    HRESULT RANGEHERD_CALL InsertResource(IResource* resource) override;
    HRESULT RANGEHERD_CALL InsertResources(u32 count, IResource** items) override;
    HRESULT RANGEHERD_CALL AbandonResource(IResource* resource) override;
    HRESULT RANGEHERD_CALL RemoveResource(IResource* resource) override;
    HRESULT RANGEHERD_CALL AbandonResourceExcept(IResource* resource) override;
    HRESULT RANGEHERD_CALL RemoveResourceExcept(IResource* resource) override;
    HRESULT RANGEHERD_CALL NeedFindMoreResource() override;
    HRESULT RANGEHERD_CALL SetOriginRetry(u32 count, u32 wait_seconds) override;
    HRESULT RANGEHERD_CALL SetOriginThreadNum(u32 count) override;
    HRESULT RANGEHERD_CALL InsertOutterPipe(IDataPipe* pipe) override;
    HRESULT RANGEHERD_CALL InsertPassivePipe(IDataPipe* pipe) override;
    HRESULT RANGEHERD_CALL RemoveOutterPipe(IDataPipe* pipe) override;
    HRESULT RANGEHERD_CALL TakePipe(IDataPipe* pipe) override;
    HRESULT RANGEHERD_CALL GetSpeed(u32* out) override;
    HRESULT RANGEHERD_CALL GetResourceCount(u32* out) override;
    HRESULT RANGEHERD_CALL GetResources(IResourcesSetter* out) override;
    HRESULT RANGEHERD_CALL GetPipeCount(u32* out) override;
    HRESULT RANGEHERD_CALL GetPipes(IDataPipesSetter* out) override;
    HRESULT RANGEHERD_CALL GetResourcePipeCount(IResource* resource, u32* out) override;
    HRESULT RANGEHERD_CALL SetIsPrevDownload(u32 value) override;
    HRESULT RANGEHERD_CALL SetBlockSize(u32 size) override;
    HRESULT RANGEHERD_CALL set_link_rank(u8 rank) override;
    HRESULT RANGEHERD_CALL DispatchRanges(range_array ranges) override;
    HRESULT RANGEHERD_CALL SetVindexResourceCount(u32 count) override;

    // Play while downloading (bridge_play_control.cpp)
    HRESULT RANGEHERD_CALL SetPermitOverlapDownload(u32 mode, u32 permit) override;
    HRESULT RANGEHERD_CALL DragTo(u64 position) override;
    HRESULT RANGEHERD_CALL SetControlValue(u32 /*value*/) override { return S_OK; }
    HRESULT RANGEHERD_CALL SaveVellStatistic() override;
    HRESULT RANGEHERD_CALL SetBtSeedFileInfo(const bt_seed_record* record, u32 unused) override;
    HRESULT RANGEHERD_CALL SetBtFilePriority(u32 count, const u32* file_indices) override;

private:
    // The host's changes to one resource (bridge_host_methods.cpp)
    HRESULT on_resource(void (wrapper_manager::*change)(IResource*), IResource* resource);
    bool holds_udt_place_for_untried_pipe(IDataPipe& pipe) const;

    // Life (dispatcher_bridge_imp.cpp)
    void on_last_release() override;
    void handle_timeout(u32 timer_type) override;

    // Forwarding and re-entry (bridge_forwarding.cpp)
    enum class replay_step { range_dispatch, connect_dispatch };

    void do_dispatch(const range_queue& requested) override;
    void do_period_dispatch() override;
    void do_connect_dispatch() override;
    void request_assign_range(data_pipe_wrapper* pipe) override;
    // Only S_OK means yes; S_FALSE, though a success code in COM, reads as no here.
    bool need_find_more_resource() override { return NeedFindMoreResource() == S_OK; }
    void run_as_dispatch(const std::function<void()>& work) override;
    void notify_connect_begin(data_pipe_wrapper* pipe) override;
    void notify_reconnect(data_pipe_wrapper* pipe) override;
    void notify_failure(data_pipe_wrapper* pipe, u32 error_no) override;
    void notify_close(data_pipe_wrapper* pipe) override;
    void recv_data_success(data_pipe_wrapper* pipe, const range& data) override;
    void recv_data_discard(data_pipe_wrapper* pipe, const range& data) override;

    template <class Work>
    void guarded(replay_step replay, const Work& work);
    template <class Notice>
    void notify_progressive(const Notice& notice);
    void leave_dispatch(replay_step replay);
    void run_replay_step(replay_step replay);
    void dispatch_absorbed_ranges();
    void dispatch_controls();
    void apply_pending_controls(); // in bridge_play_control.cpp

    // The choice of dispatchers (dispatcher_choice.cpp); the first three may answer null.
    dispatcher* get_dispatcher();
    // Null after the last release and during a change of dispatchers. While a small-file
    // dispatcher exists, this answers with that one's connect part and drops its own; otherwise it
    // builds the normal one on first need.
    connect_dispatcher* get_connect_dispatcher();
    connect_dispatcher* prepare_connect_cycle();
    // Tries P2P, then small file, then server, and dismisses the losers, so that one of the three
    // slots is filled on return. A dispatcher that still fits is kept with its state and not built
    // anew.
    dispatcher* choose_normal_dispatcher();
    bool follows_p2p_rule() const;
    bool wants_p2p_strategy() const;
    bool is_held_to_p2p_bound() const;
    bool exceeds_p2p_bound(u64 file_size, u32 block_size) const;
    // False means that the size was refused and the old ranges and size stand;
    // update_uncomplete_ranges() then leaves the speed calculator alone too.
    bool read_task_ranges();
    // True only for sizes from 1 to 10,485,759 bytes: 0 and exactly 10 MiB both fail. Overlap must
    // be permitted, the rank must lie below the middle one, and a single RTSP or MMS source or
    // error range rules it out. The error ranges come last, since reading them asks the host.
    bool is_small_file_task() const;
    bool is_rtsp_task() const;
    bool has_acc_cdn_resource() const;
    void update_task_ranges();
    // Counts only what lies inside the file: with a size of 1000, a range of 200 bytes from 900
    // adds 100. The sum feeds the speed calculator, so bytes past the end must not enter it.
    void update_uncomplete_ranges();
    void reinit_pipes_dispatch_param(bool is_svr);
    // The steps depend on their order: the old occupant is reset while still in its slot, the mode
    // is stored next, and the slots are emptied before get_dispatcher() runs, since in progressive
    // mode it returns whatever the P2P slot holds. Its answer is not used; the call is made to
    // build.
    void switch_mode(u32 mode);
    // Resets whatever the P2P slot holds, in normal mode the P2P strategy as well. The flag is up
    // only during the reset; if it stayed up, get_dispatcher() in switch_mode() would answer null
    // and build nothing.
    void reset_progressive();

    // Their making (dispatcher_factory.cpp)
    std::unique_ptr<dispatcher> make_p2p_strategy();
    std::unique_ptr<dispatcher> make_server_strategy();
    std::unique_ptr<dispatcher> make_small_file_dispatcher();
    std::unique_ptr<dispatcher> make_progressive_dispatcher();
    std::unique_ptr<connect_dispatcher> make_normal_connect_dispatcher();
    std::unique_ptr<connect_dispatcher> make_member_connect_dispatcher();
    connect_task as_connect_task();
    connect_dispatcher* small_file_connect_part() const;
    void hand_over_file_priorities() const;

    // The faces towards the global dispatcher, the dispatchers and the wrappers (bridge_task_faces.cpp)
    u32 get_pipe_count() const override { return _wrapper_manager.get_all_pipe_count(); }
    u32 get_task_priority() const override;
    void get_all_pipes(pipe_list& out) const override { _wrapper_manager.get_all_pipes(out); }
    void reserved_hook() override {}
    void set_speed_limit(u32 limit) override { _user_speed_limit = limit; }
    u32 get_speed() const override { return _down_speed_calculator.get_speed(); }
    u32 get_avg_speed() const override { return _down_speed_calculator.get_avg_down_speed(); }
    u32 get_this_cycle_avg_speed() const override { return _down_speed_calculator.get_this_cycle_avg_speed(); }
    u32 get_last_cycle_avg_speed() const override { return _down_speed_calculator.get_last_cycle_avg_speed(); }
    // Mind the near-identical names: this one answers the calculator's reset average, while
    // get_avg_speed() answers its get_avg_down_speed().
    u32 get_avg_down_speed() const override { return _down_speed_calculator.get_reset_avg_speed(); }
    u32 get_time_without_data() const override;
    void note_data_from(const data_pipe_wrapper& pipe);
    void classify_pipes() override;
    void classify_pipe(data_pipe_wrapper& pipe);
    void clear_classification();
    void get_connect_waiting_pipes(pipe_list& out) const override { out = _connect_waiting_pipes; }
    void get_using_udt_pipes(pipe_list& out) const override { out = _using_udt_pipes; }
    u32 get_using_udt_pipe_count() const override { return count_of(_using_udt_pipes); }
    void get_using_tcp_pipes(pipe_list& out) const override { out = _using_tcp_pipes; }
    u32 get_using_tcp_pipes_size() const override { return count_of(_using_tcp_pipes); }
    u32 get_connect_waiting_udt_pipe_count() const override { return _connect_waiting_udt_pipe_count; }
    u32 get_new_connect_udt_pipe_count() const override { return _new_connect_udt_pipe_count; }
    u32 get_connected_udt_pipe_count() const override { return count_of(_using_udt_pipes); }
    void add_tracker_peer(pipe_list& out) override;

    u32 get_block_size() const override { return _block_size; }
    origin_retry get_origin_retry() const override { return {_origin_retry_count, _origin_retry_wait}; }
    u32 get_origin_thread_num() const override;
    u8 get_link_rank() const override;
    bool get_is_prev_download() const override { return _is_prev_download; }
    u32 get_vindex_resource_cnt() const override { return _vindex_resource_cnt; }
    u32 get_user_speed_limit() const override { return _user_speed_limit; }

    // Hands out the bridge itself, not the dispatcher chosen at the moment. That one can be
    // replaced between calls; the bridge stays.
    dispatcher& as_dispatcher() override { return *this; }
    const dispatch_set_info_getter& set_info() const override { return *this; }
    const range_queue& get_priority_ranges() const override { return _priority_ranges; }
    void request_early_global_dispatch() override;
    com_ptr<data_pipe_wrapper> make_pipe_wrapper(IDataPipe* pipe, resource_wrapper& resource) override;

    // End-of-task statistics (bridge_statistics.cpp)
    void read_statistics_switches();
    bool is_statistic_on() const { return _is_statistic_on; }
    bool is_output_stat_on() const { return _is_output_stat_on; }
    stat_dispatch* stat_for_removed_resources() override;
    stat_dispatch& get_dispatch_stat();
    void report_statistics();
    void collect_resource_stat();
    void upload_dispatch_stat();
    void write_dispatch_stat_file();

    com_ptr<IErrorRangesGetter> _error_ranges_getter_ptr;
    com_ptr<IPriorityRangesGetter> _priority_ranges_getter_ptr;
    com_ptr<IUncompleteRangesGetter> _uncomplete_ranges_getter_ptr;
    com_ptr<ITaskInfoForDispatcher> _task_info_for_dispatcher_ptr;

    // What the host has said about the task.
    u32 _task_type = ORDINARY_TASK;
    u32 _dispatch_mode = NORMAL_DISPATCH;
    bool _permit_overlap_download = true;
    bool _is_prev_download = false;
    u8 _exp_link_rank;
    u32 _block_size = 1;
    u32 _origin_thread_num;
    u32 _origin_retry_count;
    u32 _origin_retry_wait;
    u32 _vindex_resource_cnt = 0;
    u32 _user_speed_limit;
    // Must be set before a torrent task enters progressive mode, whose dispatcher is made from the
    // record.
    std::unique_ptr<bt_seed_copy> _bt_seed_file_info_ptr;
    // Unset means that no order is handed to the progressive dispatcher; an empty list would still
    // be handed over.
    std::optional<std::vector<u32>> _bt_file_priorities;

    // As last read from the host, but for a size that was refused.
    stable_range_queue _uncomplete_ranges;
    // A read lands here first, so that a refused size leaves the ranges in use untouched; an
    // accepted one swaps the two.
    range_queue _ranges_read; // scratch
    u64 _refused_size = 0;    // the size read last, while it stands refused
    stable_range_queue _priority_ranges;
    u64 _uncomplete_length = 0;
    u64 _file_size = 0;

    // Declared after the ranges and ahead of the dispatcher slots, because members die in reverse
    // order: a dispatcher still in its slot goes before the manager, the calculator and the ranges
    // that it was made from.
    wrapper_manager _wrapper_manager{*this};
    down_speed_calculator _down_speed_calculator;
    pipe_list _all_pipes; // scratch

    // In progressive mode `_p2p_dispatcher_ptr` holds the progressive dispatcher.
    std::unique_ptr<dispatcher> _p2p_dispatcher_ptr;
    std::unique_ptr<dispatcher> _svr_dispatcher_ptr;
    std::unique_ptr<dispatcher> _small_file_dispatcher_ptr;
    std::unique_ptr<connect_dispatcher> _connect_dispatcher_ptr;
    bool _is_member_dispatcher_chosen = false;

    // Re-entry.
    u32 _dispatch_enter_count = 0;
    u32 _notice_depth = 0;
    // A host getter called during a choice may call back into the bridge; while this is up it gets
    // no dispatcher, so the slots cannot change under the choice.
    bool _is_changing_dispatchers = false;
    bool _is_released = false;
    range_queue _absorbed_ranges;
    play_controls _pending_controls;

    // The last classification.
    pipe_list _connect_waiting_pipes;
    pipe_list _using_udt_pipes;
    pipe_list _using_tcp_pipes;
    u32 _connect_waiting_udt_pipe_count = 0;
    u32 _new_connect_udt_pipe_count = 0;

    u32 _create_tick = tick_count();
    // Takes its value from _create_tick, so the two must stay declared in this order.
    u32 _last_recv_data_tick = _create_tick;
    bool _is_statistic_on = false;
    bool _is_output_stat_on = false;
    std::string _stat_file_name;
    std::unique_ptr<stat_dispatch> _dispatch_stat_ptr;
};

} // namespace rangeherd
