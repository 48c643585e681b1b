/*
 * Takes the picture of the task that a dispatch cycle works from. init() reads the needed ranges,
 * updates the pipe speeds, sorts out the pipes and surveys the resources; the stages then read the
 * results through the accessors. It also acts on the way: pipes that cannot take blocks get their
 * ranges on the spot and are left out of the list. The test for master resources and the trimming
 * rest on a figure that init() leaves alone, so calc_max_recv_bytes() has to run before them.
 */
#include "dispatcher/progressive/small_file/task_survey.h"

#include "dispatcher/core/com/setters.h"

namespace rangeherd::small_file {
namespace {

constexpr u32 master_percent = 80;

} // namespace

task_survey::task_survey(addressed owner, IUncompleteRangesGetter* uncomplete_ranges_getter,
                         const resource_getter& resources, const dispatch_set_info_getter& set_info,
                         const down_speed_calculator& speed_calculator)
    : _owner(owner), _uncomplete_ranges_getter(uncomplete_ranges_getter), _resource_getter(resources),
      _dispatch_set_info_getter(set_info), _down_speed_calculator(speed_calculator) {}

void task_survey::init() {
    LOG_DEBUG(log, _owner, "init() begin...");
    const u32 start = tick_count();
    _res_vec.clear();
    _pipe_vec.clear();

    // This comes first because has_whole_file() compares the pipes with the file size that is read
    // here.
    read_needed_ranges();
    if (is_known(speed())) LOG_DEBUG(log, _owner, "down_speed: ", speed(), " max_speed: ", best_avg_speed());

    _resource_getter.get_all_pipes(_pipe_vec);
    calc_all_pipe_speed();
    filter_unusable_pipes();
    survey_resources();
    _origin_thread_num = _dispatch_set_info_getter.get_origin_thread_num();
    LOG_DEBUG(log, _owner, "init() cost:", elapsed_since(start));
}

// With a size of 1000, a needed range from 600 to the open end comes out of this 400 bytes long.
void task_survey::read_needed_ranges() {
    CRangesSetter setter(&_uncomplete_ranges); // a host that delivers nothing leaves the last set
    _uncomplete_ranges_getter->GetUncompleteRanges(&setter, &_file_size);
    _uncomplete_ranges.normalize();
    // An open end beside a known size would pass for an unknown size, and make the totals wrap.
    if (_file_size != 0) _uncomplete_ranges.clip_to(_file_size);
    print_uncomplete_ranges();
}

void task_survey::calc_all_pipe_speed() {
    LOG_INFO(log, _owner, "calc_all_pipe_speed() begin...");
    for (data_pipe_wrapper* pipe : _pipe_vec) {
        pipe->update_pipe_speed();
        print_pipe_figures(pipe);
    }
    LOG_INFO(log, _owner, "calc_all_pipe_speed() end.");
}

// A pipe stays listed only if it takes ranges and has the whole file. Those forced to the full
// range or without range support are served here and dropped, so that no later stage plans blocks
// for them; one with only part of the file is dropped and gets nothing.
void task_survey::filter_unusable_pipes() {
    LOG_DEBUG(log, _owner, "filter_unusable_pipes() begin...");
    pipe_list usable;
    for (data_pipe_wrapper* pipe : _pipe_vec) {
        if (pipe->has_left()) continue;
        // Logged before a possible reopen, so the line shows the state that led to it.
        print_pipe_state(pipe);
        reopen_if_silent(pipe);
        if (pipe->is_force_full_range()) {
            // The request runs from the first byte to an open end, whatever is still needed. It
            // waits until the pipe reports something that it can download.
            if (!pipe->can_download_ranges().empty()) pipe->change_ranges(range_queue(range{0, length_to_end}));
        } else if (!pipe->is_support_range()) {
            let_read_on(pipe);
        } else if (has_whole_file(pipe)) {
            usable.push_back(pipe);
        }
    }
    _pipe_vec = std::move(usable);
    LOG_DEBUG(log, _owner, "after filter unusable pipe, all pipe count: ", _pipe_vec.size(),
              " svr_count : ", std::count_if(_pipe_vec.begin(), _pipe_vec.end(), is_not_keep_alive));
    LOG_DEBUG(log, _owner, "filter_unusable_pipes() end.");
}

void task_survey::reopen_if_silent(data_pipe_wrapper* pipe) const {
    const resource_wrapper& res = *pipe->get_res_wrapper();
    // Only HTTP and FTP pipes are reopened for silence. One that cannot reconnect is logged and
    // then goes through the filter like the others.
    if (!(res.is_http() || res.is_ftp()) || !pipe->is_long_time_no_recv_data()) return;
    if (!pipe->can_reconnect()) {
        LOG_DEBUG(log, _owner, "original resource,it can't reconnect");
        return;
    }
    LOG_DEBUG(log, _owner, "reopen pipe:[", pipe, "] res_id:", pipe->get_res_id(), " for recv time out.");
    pipe->open();
}

bool task_survey::has_whole_file(const data_pipe_wrapper* pipe) const {
    const range_queue& held = pipe->can_download_ranges();
    // With a size of 1000, both 0 to 1000 and 0 to the open end count as whole. 0 to 999 does not,
    // nor do two ranges that cover the file between them.
    if (held.size() != 1) return false;
    if (held.front() == range{0, _file_size} || held.front() == range{0, length_to_end}) return true;
    LOG_DEBUG(log, _owner, "pipe:[", pipe, "] state=", pipe->get_connect_state(), " can't download the whole file.");
    return false;
}

// All that a pipe without range support can do is to go on from where its connection stands.
void task_survey::let_read_on(data_pipe_wrapper* pipe) const {
    const range_queue& held = pipe->can_download_ranges();
    if (held.size() != 1 || pipe->is_keep_alive()) return;
    // An unknown position, or one at or past the end, leaves nothing to go on with. With 0 to 1000
    // held and position 300, the pipe gets the 700 bytes from 300 on.
    if (!is_known(pipe->expected_pos()) || pipe->expected_pos() >= held.front().end()) return;
    const range rest = range::between(pipe->expected_pos(), held.front().end());
    pipe->change_ranges(range_queue(rest));
    LOG_DEBUG(log, _owner, "pipe:[", pipe, "], is not support range. change range to:", rest.to_string());
}

void task_survey::survey_resources() {
    _max_res_speed = unknown_speed;
    _resource_getter.get_all_resources(_res_vec);
    // Abandoned resources go before the speeds are compared, so they cannot set _max_res_speed. It
    // stays unknown when none of the others has a recent speed above zero.
    std::erase_if(_res_vec, std::mem_fn(&resource_wrapper::is_abandoned));
    for (resource_wrapper* res : _res_vec) {
        res->calc_speed_stat();
        if (const u32 recent = res->get_recent_max_speed(); is_measured(recent))
            _max_res_speed = max_known(_max_res_speed, recent);
        LOG_DEBUG(log, _owner, "res_id: ", res->get_res_id(), " speed: ", res->get_max_speed());
    }
}

// The pipes are fetched afresh instead of taken from _pipe_vec, so those that the filter dropped
// count too. Idle pipes do not; if all are idle the figure is 0, and is_master_res() then answers
// false for every resource.
void task_survey::calc_max_recv_bytes() {
    pipe_list all_pipes;
    _resource_getter.get_all_pipes(all_pipes);
    _max_recv_bytes = 0;
    for (const data_pipe_wrapper* pipe : all_pipes)
        if (!pipe->is_uncomplete_ranges_empty())
            _max_recv_bytes = std::max(_max_recv_bytes, pipe->get_download_bytes());
}

bool task_survey::is_master_res(const resource_wrapper& res) const {
    if (_max_recv_bytes == 0) return false;
    for (const data_pipe_wrapper* pipe : res.get_pipes()) {
        // The first pipe with work left decides for its resource. If the best pipe has 1,000,000
        // bytes, 800,000 are enough and 799,999 are not.
        if (pipe->is_uncomplete_ranges_empty()) continue;
        return reaches_percent_in_u32(static_cast<u32>(pipe->get_download_bytes()), static_cast<u32>(_max_recv_bytes),
                                      master_percent);
    }
    return false;
}

pipe_list task_survey::trim_pipe_ranges() const {
    pipe_list working;
    for (data_pipe_wrapper* pipe : _pipe_vec) {
        // Pipes of a master resource keep even their finished ranges. A pipe of another resource
        // may be left with none, and then it is not listed as working.
        if (!is_master_res(*pipe->get_res_wrapper())) {
            range_queue useful = still_useful(pipe->uncomplete_ranges());
            LOG_TRACE(log, _owner, "id:", pipe->pipe_brief(),
                      "original ranges: ", pipe->uncomplete_ranges().to_string(),
                      " to change to: ", useful.to_string());
            pipe->set_uncomplete_ranges(std::move(useful));
        }
        if (pipe->uncomplete_ranges().is_overlap(_uncomplete_ranges)) working.push_back(pipe);
    }
    return working;
}

// With 50 to 80 needed, a held range of 0 to 100 stays uncut, while 200 to 300 is dropped.
range_queue task_survey::still_useful(const range_queue& ranges) const {
    range_queue useful;
    for (const range& r : ranges)
        if (_uncomplete_ranges.is_overlap(r)) useful.add_range(r);
    return useful;
}

} // namespace rangeherd::small_file
