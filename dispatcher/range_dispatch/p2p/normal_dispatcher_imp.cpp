// The cycle, from reading the task to handing the pipes their ranges.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/core/utility/block_size.h"

namespace rangeherd {

normal_dispatcher_imp::normal_dispatcher_imp(IErrorRangesGetter* error_getter, const range_queue& priority_ranges,
                                             const range_queue& uncomplete_ranges, const u64& file_size,
                                             const resource_getter& resources, const dispatch_set_info_getter& set_info,
                                             const starvation_clock& starvation,
                                             const down_speed_calculator& task_speed, u32 task_type,
                                             bool permit_overlap_download)
    : _error_getter(error_getter), _task_priority_ranges(priority_ranges), _task_uncomplete_ranges(uncomplete_ranges),
      _task_file_size(file_size), _resources(resources), _set_info(set_info), _starvation(starvation),
      _task_speed(task_speed), _task_type(task_type), _permit_overlap_download(permit_overlap_download) {}

normal_dispatcher_imp::~normal_dispatcher_imp() { LOG_TRACE(log, addressed{this}, "~normal_dispatcher_imp()"); }

void normal_dispatcher_imp::do_period_dispatch() {
    LOG_INFO(log, addressed{this}, " to dispatch for do_period_dispatch");
    LOG_INFO(log, addressed{this}, " is_cycle_arrive true ,to do.");
    do_dispatch({});
    LOG_INFO(log, addressed{this}, " end do_period_dispatch");
}

// Starts a whole cycle, not an assignment for this pipe alone: the pipe is only logged, and may
// come out with nothing new.
void normal_dispatcher_imp::request_assign_range(data_pipe_wrapper* pipe) {
    LOG_INFO(log, addressed{this}, " to dispatch for request_assign_range. ", pipe, " id: ", pipe->get_res_id(),
             " un: ", pipe->uncomplete_ranges().all_range_length(), " expect: ", pipe->get_min_expected_sum_length(),
             " base: ", pipe->get_base_len());
    do_dispatch({});
    LOG_INFO(log, addressed{this}, " end request_assign_range. ", pipe);
}

void normal_dispatcher_imp::do_dispatch(const range_queue& requested) {
    const u32 start_tick = tick_count();
    init(requested);
    if (_need_dispatch_pipes.empty() && _full_range_pipes.empty()) {
        LOG_DEBUG(log, addressed{this}, "need not dispatch...");
        return;
    }

    // Has to come before close_full_range_pipes, which can also start pipes and would do so for a
    // task that has everything. A size of 0 that is not marked unknown takes neither branch, so
    // nothing is handed out.
    if (_ranges.is_all_received()) {
        withdraw_all_assignments();
    } else if (_ranges.file_size() != 0 || _ranges.is_size_unknown()) {
        close_full_range_pipes();
        // The full-range pipes are handled before this test because they count as work of their
        // own, even when no other pipe needs ranges.
        if (_need_dispatch_pipes.empty()) return;
        if (_ranges.is_size_unknown())
            dispatch_at_unknown_filesize();
        else
            dispatch_at_know_filesize();
    }
    LOG_INFO(log, addressed{this}, "do_dispatch() cost: ", elapsed_since(start_tick));
}

void normal_dispatcher_imp::init(const range_queue& requested) {
    LOG_TRACE(log, addressed{this}, "enter init...");
    const u32 start_tick = tick_count();

    _block_size = static_cast<u32>(p2p_block_size(_set_info.get_block_size()));
    std::vector<range> errors;
    // Without a getter the list stays empty, and the cycle is read as one with no error ranges.
    if (_error_getter) read_error_ranges(*_error_getter, errors);
    _ranges.read(_task_file_size, _task_uncomplete_ranges, _task_priority_ranges, requested, errors);
    // Taken from the ranges just read: measured_server_expect_len divides it by the task speed to
    // get the time left, so a stale value would give servers portions of the wrong length.
    _uncomplete_length = _ranges.uncomplete_ranges().all_range_length();
    // These records hold pipe pointers and are filled again only in dispatch_error_blocks, which a
    // cycle of unknown size does not reach. Clearing them here keeps pointers of an earlier cycle
    // from living on.
    _error_dispatch_infos.clear();
    forget_rest_lists();
    collect_pipes();

    LOG_INFO(log, addressed{this}, "exit init cost: ", elapsed_since(start_tick));
    LOG_DEBUG(log, addressed{this}, "file size: ", _ranges.file_size(), " block_size: ", _block_size,
              " is_prev_download: ", false, " _permit_overlap_download: ", _permit_overlap_download);
    LOG_TRACE(log, addressed{this}, "uncomplete ranges: ", _ranges.uncomplete_ranges().to_string());
    LOG_TRACE(log, addressed{this}, "priorty ranges: ", _ranges.priority_ranges().to_string());
    LOG_TRACE(log, addressed{this}, "error ranges: ", _ranges.error_ranges().to_string());
}

void normal_dispatcher_imp::withdraw_all_assignments() {
    for (const cycle_pipe& pipe : _dispatchable_pipes) {
        // A pipe that had no ranges before this cycle has nothing to withdraw.
        if (pipe->has_left() || pipe->old_uncomplete_ranges().empty()) continue;
        pipe->change_ranges({});
        LOG_DEBUG(log, addressed{this}, "clear no use assignement : ", pipe.wrapper);
    }
    LOG_INFO(log, addressed{this}, "all data recvd,  need not dispatch, exit. ");
}

// An open range cannot be divided: it goes whole to one pipe, or with overlap to every resource.
void normal_dispatcher_imp::dispatch_at_unknown_filesize() {
    LOG_SCOPE(log, trace, concat(addressed{this}, "enter dispatch_at_unknown_filesize..."),
              concat(addressed{this}, "exit dispatch_at_unknown_filesize"));
    const auto is_busy = [this](const cycle_pipe& pipe) { return keeps_its_work(*pipe.wrapper); };

    if (!_permit_overlap_download) {
        // One pipe that keeps its work is enough to block a new assignment, since a second one
        // would fetch the same open range.
        if (std::none_of(_dispatchable_pipes.begin(), _dispatchable_pipes.end(), is_busy))
            heir_of_open_range()->change_ranges(_ranges.uncomplete_ranges());
        return;
    }
    // One pipe that is at work speaks for its whole resource, so its siblings are passed over. The
    // test for having left is made anew at each step, because changing the ranges of one pipe may
    // make the host remove another.
    for (const cycle_pipe& pipe : _dispatchable_pipes)
        if (!pipe->has_left() && !is_busy(pipe) && !is_res_other_pipe_downloading(*pipe.wrapper))
            pipe->change_ranges(_ranges.uncomplete_ranges());
}

// The first pipe, unless it has long been silent over the range and a connected pipe is less silent by the patience.
// Ends: a peer that is failed for its silence connects again first in the list, takes the open range back each time,
// and the peer that would send it never gets it.
data_pipe_wrapper* normal_dispatcher_imp::heir_of_open_range() const {
    // The list must not be empty here, as its front is taken without a test.
    data_pipe_wrapper* heir = _dispatchable_pipes.front().wrapper;
    if (heir->silence().total() < silence_meter::stuck_after) return heir;
    // The first rival must be less silent by at least the patience. If the patience were 30 and
    // the heir silent for 100, the bound would be 71: a rival at 70 wins, one at 71 does not. The
    // early return above keeps the subtraction from wrapping, as long as the patience is not
    // greater than stuck_after.
    u32 bound = heir->silence().total() - silence_meter::patience + 1;
    for (const cycle_pipe& pipe : _dispatchable_pipes) {
        if (pipe->silence().total() >= bound || !pipe->is_connected() || pipe->has_left()) continue;
        heir = pipe.wrapper;
        // From here on a rival only has to be less silent than the new heir, without the patience.
        // Equal ones leave the earlier pipe in place.
        bound = pipe->silence().total();
    }
    return heir;
}

bool normal_dispatcher_imp::is_res_other_pipe_downloading(const data_pipe_wrapper& pipe) const {
    const pipe_list siblings = pipe.get_res_wrapper()->get_pipes();
    return std::any_of(siblings.begin(), siblings.end(), [&](const data_pipe_wrapper* other) {
        if (other == &pipe) return false;
        // A sibling that takes part in the cycle is judged by whether it keeps its work; one
        // outside it, by whether it still holds uncompleted ranges.
        return is_dispatchable(*other) ? keeps_its_work(*other) : !other->is_uncomplete_ranges_empty();
    });
}

// The order of the stages is their precedence, as a pipe served by one is taken off the list of
// those in need. The map comes first because the error stage collects its records from it. The
// expected-position stage must precede the last two, which find new work for the pipes it
// displaces, and the rest stage reads the error records again.
void normal_dispatcher_imp::dispatch_at_know_filesize() {
    LOG_TRACE(log, addressed{this}, "enter dispatch_at_know_filesize");
    build_download_map();
    log_cur_map();

    dispatch_error_blocks();
    dispatch_priority_ranges();
    dispatch_expect_pos_pipes();
    dispatch_rare_block_prior();
    dispatch_rest_pipes();

    log_cur_map();
    // The stages plan in the prep ranges of the pipes; this step applies the plan once all of them
    // are done, so that a later stage can still take back what an earlier one gave.
    do_change_ranges();
    LOG_INFO(log, addressed{this}, "exit dispatch_at_know_filesize");
}

void normal_dispatcher_imp::log_cur_map() {
    _cur_map.log_cur_map([](data_pipe_wrapper& pipe) { return pipe.get_res_wrapper()->get_max_speed(); });
}

void normal_dispatcher_imp::do_change_ranges() {
    LOG_SCOPE(log, info, concat(addressed{this}, "enter do_change_ranges..."),
              concat(addressed{this}, "exit do_change_ranges"));
    // The index ties each pipe to its entry in _cycle_work, so neither list may be reordered or
    // shortened alone during the cycle.
    for (std::size_t index = 0; index < _dispatchable_pipes.size(); ++index) {
        const cycle_pipe& pipe = _dispatchable_pipes[index];
        // Asked just before each pipe is changed, since applying the ranges of an earlier one may
        // have made the host remove it.
        if (pipe->has_left()) continue;
        LOG_INFO(log, addressed{this}, "pipe: ", pipe->pipe_brief(), " prep_ranges: ", pipe->prep_ranges().to_string(),
                 " uncom: ", _cycle_work[index].to_string());
        pipe->apply_prep_ranges();
    }
}

} // namespace rangeherd
