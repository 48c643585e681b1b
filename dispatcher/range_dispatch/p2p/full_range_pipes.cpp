// Pipes that cannot be given a part of a range. Those with the same start fetch the same bytes, so each resource
// runs one of them, and once they have been measured only the best goes on.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

#include <cmath>
#include <map>
#include <set>

namespace rangeherd {
namespace {

// A pipe is judged only after it has had this much data and time.
constexpr u64 trial_bytes = 100 * KiB;
constexpr u32 trial_time = 10000;

// The time that the others have for what a finished stream has left behind, such as a block that turned out bad.
constexpr u32 pause_before_restart = 30'000;

double transfer_score(const data_pipe_wrapper& pipe) {
    return static_cast<double>(pipe.get_recv_bytes()) * std::sqrt(pipe.get_pipe_speed());
}

bool pipe_transfer_score_greater(const data_pipe_wrapper* a, const data_pipe_wrapper* b) {
    return transfer_score(*a) > transfer_score(*b);
}

// From where the pipe stands to the end of what it can deliver; empty when it stands at or past that end.
range rest_of_stream(const data_pipe_wrapper& pipe) {
    const range whole = pipe.can_download_ranges().front();
    if (!is_known(pipe.expected_pos())) return whole;
    if (whole.is_open()) return {pipe.expected_pos(), length_to_end};
    return range::between(std::min(pipe.expected_pos(), whole.end()), whole.end());
}

// Most servers are timed out by then, and so start over as well. The pipe is reopened as a server pipe whose receiving
// timed out would be: only while it is connected, so that it keeps the place it has and no budget is passed over, and
// never after the module has let it idle.
void restart_if_overdue(data_pipe_wrapper& pipe) {
    if (!pipe.get_res_wrapper()->is_server() || !pipe.is_connected() || pipe.get_pipe_idle_cause() == LET_IDLE) return;
    const std::optional<u32> last_data = pipe.get_last_recv_data_tick();
    if (last_data && elapsed_since(*last_data) >= pause_before_restart && pipe.can_reconnect()) pipe.open();
}

} // namespace

void normal_dispatcher_imp::close_full_range_pipes() {
    struct same_start {
        std::set<const resource_wrapper*> running;
        pipe_list rated;
    };
    std::map<u64, same_start> groups;

    for (data_pipe_wrapper* pipe : _full_range_pipes) {
        if (pipe->is_uncomplete_ranges_empty()) continue;
        same_start& group = groups[pipe->can_download_ranges().front().pos];
        group.running.insert(pipe->get_res_wrapper());
        if (known_or(pipe->get_res_wrapper()->get_max_speed(), 0) != 0) group.rated.push_back(pipe);
    }

    for (data_pipe_wrapper* pipe : _full_range_pipes) {
        // Starting one pipe may make the host close or remove another, which empties its sets.
        if (!pipe->is_uncomplete_ranges_empty() || pipe->can_download_ranges().empty()) continue;
        const range rest = rest_of_stream(*pipe);
        same_start& group = groups[pipe->can_download_ranges().front().pos];
        if (rest.empty())
            restart_if_overdue(*pipe);
        else if (group.running.insert(pipe->get_res_wrapper()).second)
            pipe->change_ranges(range_queue(rest));
    }

    for (auto& [start, group] : groups) {
        drop_departed(group.rated);
        std::stable_sort(group.rated.begin(), group.rated.end(), pipe_transfer_score_greater);
        for (std::size_t i = 1; i < group.rated.size(); ++i) try_close_duplicate(*group.rated[i]);
    }
}

void normal_dispatcher_imp::try_close_duplicate(data_pipe_wrapper& pipe) const {
    if (pipe.has_left()) return;
    LOG_DEBUG(log, addressed{this}, "full range pipe try to close ", &pipe, " id: ", pipe.get_res_id(),
              " speed: ", pipe.get_pipe_speed(), " down_bytes: ", pipe.get_recv_bytes());
    if (pipe.get_recv_bytes() < trial_bytes || known_or(pipe.get_transfer_elapsed(), 0) < trial_time) {
        LOG_DEBUG(log, addressed{this}, "full range pipe can't be closed. ", &pipe);
        return;
    }

    LOG_DEBUG(log, addressed{this}, "full range pipe be closed! ", &pipe);
    if (pipe.get_pipe_speed() == 0)
        LOG_DEBUG(log, addressed{this}, "full range pipe speed is 0 ", &pipe);
    else
        pipe.let_pipe_idle();
}

} // namespace rangeherd
