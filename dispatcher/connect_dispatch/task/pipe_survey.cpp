// Sorts a task's pipes into lists and sums their speeds.
#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/connect_dispatch/pipe_value_less.h"
#include "dispatcher/connect_dispatch/task/connect_dumps.h"

namespace rangeherd {

namespace {

// A node that has not yet said what it holds is kept.
bool is_useless_dcdn(const data_pipe_wrapper& pipe, const range_queue& needed) {
    const range_queue& held = pipe.can_download_ranges();
    return pipe.get_res_wrapper()->is_dcdn() && held.all_range_length() > 0 && !held.is_overlap(needed);
}

void abandon_useless_dcdn(const connect_cycle& cycle, const pipe_list& pipes) {
    const range_queue& needed = cycle.task.uncomplete_ranges;
    for (const data_pipe_wrapper* pipe : pipes) {
        if (pipe->has_left() || !is_useless_dcdn(*pipe, needed)) continue;
        LOG_ERROR(cycle.log, " abandon no use dcdn : ", pipe->pipe_brief(), " file uncomplete: ", needed.to_string(),
                  " can_range: ", pipe->can_download_ranges().to_string());
        pipe->get_res_wrapper()->abandon();
    }
}

void add_connected_pipe(pipe_survey& survey, data_pipe_wrapper& pipe) {
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    if (resource.is_bt_peer() || resource.is_emule_peer()) {
        survey._downloading_non_p2sp_pipes.push_back(&pipe);
        return;
    }
    if (!is_measured(pipe)) {
        survey._downloading_p2sp_pipes_speed_unknown.push_back(&pipe);
        return;
    }
    const u32 speed = pipe.get_pipe_speed();
    survey._downloading_p2sp_pipes_speed_known.push_back(&pipe);
    survey._fastest_pipe_speed = std::max(survey._fastest_pipe_speed, speed);
    if (pipe.is_uncomplete_ranges_empty()) return;

    if (is_known(pipe.get_phase_avg_speed()) && speed > 0)
        add_speed(survey._phase_max_speed_sum, pipe.get_phase_max_speed());
    add_speed(survey._transfering_pipe_speed_sum, speed);
    add_speed(survey._all_seen_pipe_speed_sum, speed);
}

void add_unconnected_pipe(pipe_survey& survey, data_pipe_wrapper& pipe) {
    add_speed(survey._all_seen_pipe_speed_sum, pipe.get_pipe_speed());
    if (pipe.is_idle() && pipe.get_pipe_idle_cause() == LET_IDLE && !pipe.get_res_wrapper()->is_pasv())
        survey._slow_down_pipes.push_back(&pipe);
}

} // namespace

pipe_survey init_pipe_vec(const connect_cycle& cycle) {
    LOG_SCOPE(cycle.log, info, " enter init_pipe_vec", " exit init_pipe_vec");
    pipe_list pipes;
    cycle.task.sources.get_all_pipes(pipes);
    LOG_DEBUG(cycle.log, "_all_pipe_num:", pipes.size());

    // A pass of its own: a resource takes all its pipes with it, also those that come earlier in the list.
    if (cycle.variant.abandons_useless_dcdn) abandon_useless_dcdn(cycle, pipes);

    pipe_survey survey;
    for (data_pipe_wrapper* pipe : pipes) {
        if (pipe->has_left()) continue;
        pipe->update_pipe_speed();
        if (pipe->is_connected())
            add_connected_pipe(survey, *pipe);
        else
            add_unconnected_pipe(survey, *pipe);
    }
    sort_by_value(survey._downloading_p2sp_pipes_speed_known);
    log_all_pipes(cycle, survey);
    return survey;
}

} // namespace rangeherd
