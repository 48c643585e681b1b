// Which pipes take part in a cycle, and which of them need ranges.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

std::string short_text(const range_queue& ranges) { return ranges.empty() ? "[0,0]" : ranges.to_short_string(); }

std::string pipe_line(data_pipe_wrapper& pipe) {
    const auto fields = [](const auto&... value) { return (concat(" # ", value) + ...); };
    const u32 min_length = pipe.get_min_expected_sum_length();
    return concat("ptr:[", &pipe) +
           fields(pipe.get_res_id(), pipe.get_connect_state(), pipe.get_connect_time(), pipe.get_pipe_speed(),
                  pipe.get_max_speed(), pipe.get_recent_max_speed(),
                  calc_need_len({&pipe, min_length}, pipe.uncomplete_ranges()), pipe.get_download_bytes(),
                  pipe.get_upload_bytes(), pipe.get_transfer_elapsed(), pipe.is_support_range(),
                  pipe.is_force_full_range(), min_length, pipe.get_base_len(), pipe.get_fail_count(),
                  short_text(pipe.can_download_ranges()), short_text(pipe.uncomplete_ranges()), pipe.is_keep_alive(),
                  pipe.expected_pos());
}

bool can_read_on(const cycle_pipe& pipe) {
    return pipe.is_server() && !pipe->is_keep_alive() && is_known(pipe->expected_pos());
}

} // namespace

bool normal_dispatcher_imp::is_dispatchable(const data_pipe_wrapper& pipe) {
    return !pipe.can_download_ranges().empty() && pipe.takes_ranges();
}

void normal_dispatcher_imp::collect_pipes() {
    _all_pipes.clear();
    _full_range_pipes.clear();
    _dispatchable_pipes.clear();
    _need_dispatch_pipes.clear();
    _expect_pos_pipes.clear();
    _max_recent_max_speed = 0;

    _resources.get_all_pipes(_all_pipes);
    _ranges.tidy_pipes(_all_pipes);
    for (data_pipe_wrapper* pipe : _all_pipes) {
        LOG_TRACE(log, addressed{this}, pipe_line(*pipe));
        if (!pipe->can_download_ranges().empty()) pipe->update_pipe_speed();
        pipe->update_silence();
    }

    resource_list resources;
    _resources.get_all_resources(resources);
    for (resource_wrapper* resource : resources) resource->calc_speed_stat();

    // In a task that has had no data for a minute, while one of its pipes is in a handshake that has not ended, a pipe
    // takes new work only once it is connected: any pipe still connecting may be one more peer that accepts and never
    // answers. Ends: such peers take the last blocks as they open and hold them until the engine's time-out fails them,
    // one after another, while the sound peer, connected and idle, loses its place over the UDT budget
    // (tests/host/stalls/hanging-peers-take-the-blocks-as-they-open.json).
    _takes_work_once_connected = _starvation.is_starved() &&
                                 std::any_of(_all_pipes.begin(), _all_pipes.end(), [](const data_pipe_wrapper* pipe) {
                                     return pipe->get_connect_state() == AL_CONNECTING;
                                 });
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (is_dispatchable(*pipe))
            enlist(*pipe);
        else if (!pipe->can_download_ranges().empty())
            _full_range_pipes.push_back(pipe);
    }
    sort_need_dispatch_pipes(_need_dispatch_pipes);

    // Peers that have long been silent go last. One that drops and reconnects comes back idle, and would otherwise be
    // first to take again the work that it never delivers. Ends: silent peers that drop and reconnect pass the only
    // block round among themselves for ever, and the peer that would send it never gets it.
    std::stable_partition(_need_dispatch_pipes.begin(), _need_dispatch_pipes.end(),
                          [](const cycle_pipe& pipe) { return pipe->silence().total() < silence_meter::patience; });
}

void normal_dispatcher_imp::enlist(data_pipe_wrapper& wrapper) {
    _max_recent_max_speed = max_known(_max_recent_max_speed, wrapper.get_recent_max_speed());
    _max_download_bytes = std::max(_max_download_bytes, wrapper.get_download_bytes());
    calc_min_expect_len(wrapper);
    wrapper.prep_ranges().clear();

    // The length is read back, because the host has the last word on it.
    const resource_wrapper& resource = *wrapper.get_res_wrapper();
    const cycle_pipe pipe{
        &wrapper, wrapper.get_min_expected_sum_length(), {resource.res_use_priority(), resource.get_max_speed()}};
    _dispatchable_pipes.push_back(pipe);
    if (!is_need_dispatch(pipe) || (_takes_work_once_connected && !wrapper.is_connected())) return;
    if (can_read_on(pipe)) _expect_pos_pipes.try_emplace(pipe->expected_pos(), &wrapper);
    _need_dispatch_pipes.push_back(pipe);
}

// An assignment that is of no more use, or that the host wants dispatched anew, counts as none in this cycle.
bool normal_dispatcher_imp::keeps_its_work(const data_pipe_wrapper& pipe) const {
    const range_queue& work = pipe.uncomplete_ranges();
    return _ranges.is_wanted(work) && !work.is_overlap(_ranges.requested_ranges());
}

bool normal_dispatcher_imp::is_need_dispatch(const cycle_pipe& pipe) const {
    return !keeps_its_work(*pipe.wrapper) || calc_need_len(pipe, pipe->uncomplete_ranges()) != 0;
}

bool normal_dispatcher_imp::has_half_top_download(const data_pipe_wrapper& pipe) const {
    return pipe.get_download_bytes() * 2 >= _max_download_bytes;
}

void normal_dispatcher_imp::remove_expect_pos_pipe(const data_pipe_wrapper* pipe) {
    std::erase_if(_expect_pos_pipes, [pipe](const auto& entry) { return entry.second == pipe; });
}

} // namespace rangeherd
