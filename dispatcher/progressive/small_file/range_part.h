#pragma once

#include "dispatcher/progressive/small_file/block_plan.h"
#include "dispatcher/progressive/small_file/settings.h"

namespace rangeherd::small_file {

// The stages that decide which pipe fetches which block. They write to the plan, and live for one cycle.
class range_part {
public:
    using block_it = block_plan::block_it;
    using block_list = block_plan::block_list;

    range_part(const settings& tuning, const task_survey& task, block_plan& plan, bool is_at_standstill)
        : _settings(tuning), _task(task), _plan(plan), _owner(task.owner()), _is_at_standstill(is_at_standstill) {}

    // Keeping servers on the connections they have (expected_positions.cpp)
    void extend_svr_block();
    void dispose_expected_pos();

    // Work for the pipes that lack it, servers first; then the plan is carried out (block_assignment.cpp)
    void dispatch_block_for_pipes();

    // Cuts (block_cutting.cpp). The newcomer gets the tail, and the block's iterator is spent. One that answers
    // false has changed nothing.
    bool try_cut_big_block(block_it block, data_pipe_wrapper* pipe);
    void cut_blank_block_for_peer(block_it block, data_pipe_wrapper* pipe, u64 wanted);
    void cut_p2p_block(block_it block, data_pipe_wrapper* pipe);

    // The time until the first of the block's pipes has finished all that it holds.
    std::optional<u64> calc_block_finish_time(block_it block) const;

    // The pipe will run dry before a new connection could be up.
    bool is_about_to_finish(const data_pipe_wrapper* pipe) const;

private:
    enum class walk { go_on, stop };

    bool is_task_about_to_finish() const;
    u64 reconnect_cost(const data_pipe_wrapper* pipe) const {
        return u64{pipe->get_connect_time()} + _settings._additional_connect_time;
    }

    pipe_list collect_expected_pos_pipes() const;
    walk continue_from_expected_pos(data_pipe_wrapper* pipe);
    walk continue_at_no_cost(data_pipe_wrapper* pipe, block_it target);
    bool is_reading_through_cheap(const data_pipe_wrapper* pipe, u64 through_length) const;
    bool can_outrun_holders(const data_pipe_wrapper* pipe, block_it target) const;
    void read_through(data_pipe_wrapper* pipe, block_it start, block_it target);

    void dispatch_svr_pipes();
    pipe_list collect_svr_pipes_without_result() const;
    bool try_assign_block(data_pipe_wrapper* pipe);
    block_list sort_blocks_by_share();

    struct p2p_order {
        block_list busy;  // the last to finish first
        block_list blank; // the shortest first
    };
    void dispatch_p2p_pipes();
    pipe_list collect_p2p_pipes_to_dispatch() const;
    u32 pipeline_target(const data_pipe_wrapper* pipe) const;
    bool need_dispatch(const data_pipe_wrapper* pipe) const;
    void dispatch_p2p_pipe(data_pipe_wrapper* pipe);
    p2p_order sort_blocks_for_p2p();
    void dispatch_downloading_blocks(data_pipe_wrapper* pipe, const block_list& busy);
    bool overlap_least_shared(data_pipe_wrapper* pipe, const block_list& blocks);

    u64 choose_cut_pos(block_it block, const data_pipe_wrapper* pipe) const;
    bool cut_block(block_it block, data_pipe_wrapper* pipe, u64 cut_pos);
    bool try_overlap_small_block(block_it block, data_pipe_wrapper* pipe);
    bool try_take_over_small_block(block_it block, data_pipe_wrapper* pipe);
    void give_tail(block_it tail, data_pipe_wrapper* pipe);

    const settings& _settings;
    const task_survey& _task;
    block_plan& _plan;
    addressed _owner;
    bool _is_at_standstill;
    // Many peers in a row may get nothing, and the order of hundreds of small blocks would be worked out again for
    // each.
    std::optional<std::pair<u64, p2p_order>> _p2p_order; // with the plan's count of changes
};

} // namespace rangeherd::small_file
