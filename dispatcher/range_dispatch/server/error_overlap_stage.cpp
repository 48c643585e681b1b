// Pipes that are still without work join the repair of an error range, or take over from a slower pipe.
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {

void normal_dispatcher_imp2::dispatch_for_error_overlap() {
    LOG_SCOPE(log, trace, "enter dispatch_for_error_overlap...", "exit dispatch_for_error_overlap");
    // A repair is taken whole, whatever length the pipe expects.
    run_overlap_passes([this](data_pipe_wrapper* pipe, u64) { return try_overlap_error_block_with(pipe); },
                       [this](data_pipe_wrapper* pipe, u64) { return try_replace_error_block_overlap(pipe); });
}

// Takes the first error block that passes all checks and stops there, so one call gives the pipe
// at most one repair. The order of the list therefore decides.
bool normal_dispatcher_imp2::try_overlap_error_block_with(data_pipe_wrapper* pipe) {
    LOG_SCOPE(log, trace, concat("enter try_overlap_error_block_with pipe: ", pipe_and_res(pipe)),
              "exit try_overlap_error_block_with");
    for (error_block_dispatch_info& info : _error_dispatch_infos) {
        if (info.is_completed_by_res() || !has_room_for(info, *pipe)) {
            LOG_DEBUG(log, "error block: ", info.block.to_string(), " not need new overlap for this pipe");
            continue;
        }
        if (!may_correct(info, *pipe)) continue;
        if (info.has_same_res_pipe(pipe)) {
            LOG_DEBUG(log, "has same res other pipe in this error block: ", info.block.to_string());
            continue;
        }

        // The text depends on whether the pipe already has a use in this block, so it is asked
        // before `set_use_pipe` below.
        LOG_DEBUG(log, "use pipe prt: ", pipe,
                  info.find_use(pipe) != nullptr ? " to correct(continued) error range: " : " to correct error range: ",
                  info.bounds_text());
        // Only what this use still has to fetch is assigned, so a pipe that returns to a block
        // carries on with the rest.
        assign_range_to_pipe1(info.rest_for(info.set_use_pipe(pipe)), pipe);
        return true;
    }
    return false;
}

bool normal_dispatcher_imp2::try_replace_error_block_overlap(data_pipe_wrapper* pipe) {
    LOG_SCOPE(log, trace, concat("enter try_replace_error_block_overlap, pipe: ", pipe_and_res(pipe)),
              "exit try_replace_error_block_overlap");
    for (error_block_dispatch_info& info : _error_dispatch_infos) {
        // The room check is the reverse of the one for joining: a block that still has room needs
        // no pipe pushed out.
        if (info.is_completed_by_res() || has_room_for(info, *pipe) || info.has_same_res_pipe(pipe)) {
            LOG_DEBUG(log, "error block: ", info.block.to_string(), " not need new overlap replace for this pipe");
            continue;
        }
        if (!may_correct(info, *pipe)) continue;

        // Room is counted for each kind apart, so a peer asks for a victim among the keep-alive
        // uses, while a server pipe goes by the other selection.
        const auto [victim, victim_cost] =
            pipe->is_keep_alive() ? info.select_replaced_keep_alive_use() : info.select_replaced_use();
        // The costs are compared over the whole block. An equal cost leaves the present pipe in
        // place, so equally quick pipes do not displace each other.
        if (pipe_time_cost(info.block, *pipe) >= victim_cost) continue;

        LOG_DEBUG(log, "use pipe: ", pipe, " replace pipe: ", pipe_and_res(victim->pipe),
                  " for error block: ", info.block.to_string());
        // The use and the map must let go of the old pipe together. The exchange empties the use
        // and passes the pipe on to the map, which is why the log line above has to come first.
        _cur_map.take_range_from_pipe(info.block, std::exchange(victim->pipe, nullptr));
        assign_range_to_pipe1(info.rest_for(info.set_use_pipe(pipe)), pipe);
        return true;
    }
    return false;
}

bool normal_dispatcher_imp2::has_room_for(const error_block_dispatch_info& info, const data_pipe_wrapper& pipe) const {
    // Only pipes of the same kind count against the limit. With an average of 2, a third peer
    // finds no room; with 0, no pipe of that kind can join.
    return pipe.is_keep_alive() ? info.peer_pipe_count() < _average_overlap_p2p_pipes
                                : info.server_pipe_count() < _average_overlap_server_pipes;
}

} // namespace rangeherd
