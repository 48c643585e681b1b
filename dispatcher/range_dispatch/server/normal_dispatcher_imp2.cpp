// The cycle: what it reads, and the order of its stages.
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

#include "dispatcher/core/task/task_ranges.h"

namespace rangeherd {
namespace {

// Collects the time of each stage for one log line.
class stage_timer {
public:
    explicit stage_timer(bool is_on) : _is_on(is_on) {}

    // Notes the ticks since the previous lap, or since construction for the first one. Started at
    // 1000 and called at 1005 and 1012, it notes 5 and then 7, because exchange returns the old
    // tick while it stores the new one.
    void lap(std::string_view label) {
        if (!_is_on) return;
        const u32 now = tick_count();
        _text += concat("\r\n            ", label, now - std::exchange(_last_tick, now));
    }

    const std::string& text() const { return _text; }

private:
    bool _is_on;
    u32 _last_tick = tick_count();
    std::string _text;
};

} // namespace

// resources, set_info, starvation and speed_meter are kept as references, so they must outlive the
// dispatcher.
normal_dispatcher_imp2::normal_dispatcher_imp2(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                                               IUncompleteRangesGetter* uncomplete, const resource_getter& resources,
                                               const dispatch_set_info_getter& set_info,
                                               const starvation_clock& starvation,
                                               const down_speed_calculator& speed_meter, bool permit_overlap_download)
    : _error_source(errors), _priority_source(priorities), _uncomplete_source(uncomplete), _resources(resources),
      _set_info(set_info), _starvation(starvation), _speed_meter(speed_meter),
      _permit_overlap_download(permit_overlap_download) {}

normal_dispatcher_imp2::~normal_dispatcher_imp2() { LOG_TRACE(log, "~normal_dispatcher_imp2()"); }

void normal_dispatcher_imp2::do_period_dispatch() {
    LOG_SCOPE(log, info, " begin do_period_dispatch", " end do_period_dispatch");
    do_dispatch({});
}

// The pipe only labels the log lines: the cycle is the same as the periodic one and considers all
// pipes.
void normal_dispatcher_imp2::request_assign_range(data_pipe_wrapper* pipe) {
    LOG_SCOPE(log, info, concat(" begin request_assign_range. ", pipe), concat(" end request_assign_range. ", pipe));
    do_dispatch({});
}

void normal_dispatcher_imp2::do_dispatch(const range_queue& requested) {
    const u32 start = tick_count();
    LOG_ON_EXIT(log, warn, "do_dispatch() cost: ", elapsed_since(start));
    // Comes first because the tests below choose the path by what it reads into _task.
    init(requested);

    if (_task.is_size_unknown())
        dispatch_at_unknown_filesize();
    else if (_task.is_all_received())
        LOG_INFO(log, "all data recvd,  need not dispatch, exit. ");
    else if (_task.file_size() == 0)
        return; // no map can be drawn of a file without an end
    else if (_is_all_same_server_res)
        dispatch_for_all_same_server_res();
    else
        run_dispatch_steps();
}

// Wipes what belongs to one cycle, while _rarest_ranges and the density fields carry over. The
// pipe lists hold raw pointers, so entries of an earlier cycle must be gone before anything reads
// them.
void normal_dispatcher_imp2::init(const range_queue& requested) {
    const u32 start = tick_count();
    LOG_SCOPE(log, trace, "enter init...", concat("exit init cost: ", elapsed_since(start)));

    _cur_map.clear();
    _error_dispatch_infos.clear();
    _all_pipes.clear();
    _need_dispatch_server_pipes.clear();
    _need_dispatch_p2p_pipes.clear();
    _not_enough_p2p_pipes.clear();
    _expect_pos_pipes.clear();

    read_task_ranges(requested);
    _resources.get_all_pipes(_all_pipes);
    _task.tidy_pipes(_all_pipes);
    refresh_pipes();
    _block_size = std::max(_set_info.get_block_size(), 1U);
    log_task_state();
}

// The host is asked in the order needed, error, priority ranges.
void normal_dispatcher_imp2::read_task_ranges(const range_queue& requested) {
    range_queue uncomplete;
    // Without a source the size is 0 and nothing is listed as needed; the error and priority lists
    // likewise stay empty without theirs.
    const u64 file_size = _uncomplete_source ? read_uncomplete_ranges(*_uncomplete_source, uncomplete) : 0;
    std::vector<range> errors;
    if (_error_source) read_error_ranges(*_error_source, errors);
    range_queue priority;
    if (_priority_source) read_priority_ranges(*_priority_source, priority);
    _task.read(file_size, std::move(uncomplete), std::move(priority), requested, errors);
}

// Without a size there is nothing to divide: a pipe gets all that is needed, or nothing.
void normal_dispatcher_imp2::dispatch_at_unknown_filesize() {
    LOG_SCOPE(log, trace, "enter dispatch_at_unknown_filesize...", "exit dispatch_at_unknown_filesize");
    const auto has_work = [](const data_pipe_wrapper* pipe) { return !pipe->is_uncomplete_ranges_empty(); };
    // While one pipe works and overlap is not permitted, no second one may join it, so only relief
    // is left to try. A pipe with neither work nor downloadable ranges lands in neither list.
    if (!_permit_overlap_download && std::any_of(_all_pipes.begin(), _all_pipes.end(), has_work)) {
        pipe_list holders;
        pipe_list idle;
        for (data_pipe_wrapper* pipe : _all_pipes) {
            if (has_work(pipe))
                holders.push_back(pipe);
            else if (!pipe->can_download_ranges().empty())
                idle.push_back(pipe);
        }
        relieve_at_unknown_filesize(holders, idle);
        return;
    }

    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (pipe->can_download_ranges().empty() || has_work(pipe)) continue;
        // Goes straight to the pipe, as this path draws no map. With three idle pipes that can
        // download and overlap permitted, all three get the same ranges; otherwise the first one
        // gets them and the loop ends.
        pipe->change_ranges(_task.uncomplete_ranges());
        if (!_permit_overlap_download) return;
    }
}

// The order of the calls is the order of precedence: a later stage gets only the pipes that the
// earlier ones left waiting.
void normal_dispatcher_imp2::run_dispatch_steps() {
    stage_timer timer(log.is_enabled(log_level::info));

    build_download_map();
    log_cur_map();
    timer.lap("build map cost: ");
    cacl_need_dispatch_pipes();
    timer.lap("cacl need dispatch pipe cost: ");
    dispatch_error_blocks();
    timer.lap("dispatch error blocks cost: ");
    dispatch_expect_pos_pipes();
    timer.lap("dispatch expect pipes cost: ");
    dispatch_priority_ranges();
    timer.lap("dispatch pri ranges cost: ");
    dispatch_rest_ranges();
    timer.lap("dispatch rest ranges cost: ");
    density_gate();
    timer.lap("dispatch rarest cost: ");
    dispatch_server_pipes();
    timer.lap("dispatch server cost: ");
    dispatch_p2p_pipes();
    timer.lap("dispatch p2p cost: ");
    dispatch_not_enough_pipes();
    timer.lap("dispatch not enough cost: ");

    // Read once, before the error overlap runs, so the normal overlap is still called when the
    // former has served the last waiting pipe. The work is split over two tests to give each
    // overlap its own lap.
    const bool overlaps = _permit_overlap_download && has_need_dispatch_pipes();
    if (overlaps) {
        calc_average_overlap_pipes();
        dispatch_for_error_overlap();
    }
    timer.lap("dispatch error overlap cost: ");
    if (overlaps) dispatch_for_normal_overlap();
    relieve_silent_pipes();
    log_cur_map();
    timer.lap("dispatch normal overlap cost: ");

    // The plan on the map reaches the pipes here, so a stage that changes the map has to run
    // before this call.
    do_change_ranges();
    timer.lap("do change ranges cost: ");
    LOG_INFO(log, timer.text());
}

// Shorter than run_dispatch_steps: it calls no rest, rarest, p2p or relief stage. Priority ranges
// also go before the expected positions here, so they have first choice of the waiting pipes once
// errors are served.
void normal_dispatcher_imp2::dispatch_for_all_same_server_res() {
    LOG_SCOPE(log, trace, "enter dispatch_for_all_same_server_res().", "dispatch_for_all_same_server_res() end.");
    build_download_map();
    log_cur_map();
    cacl_need_dispatch_pipes();
    dispatch_error_blocks();
    dispatch_priority_ranges_only_origin_server();
    dispatch_expect_pos_pipes();
    dispatch_server_pipes_same_resource();
    if (_permit_overlap_download && has_need_dispatch_pipes()) {
        calc_average_overlap_pipes();
        dispatch_for_error_overlap();
        dispatch_for_normal_overlap();
    }
    log_cur_map();
    do_change_ranges();
}

} // namespace rangeherd
