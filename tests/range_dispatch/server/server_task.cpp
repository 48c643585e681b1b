/*
 * Builds a task and its pipes in the state a test describes, runs the strategy on it and writes
 * the outcome as text. The constructor connects the pipes, lets simulated time pass to give them
 * their speeds, and only then sets the work and the ranges of the task. A cycle refreshes the
 * frame before it dispatches, and can be run again to go on from the state the last one left.
 */
#include "tests/range_dispatch/server/server_task.h"

namespace rangeherd::test {

server_task::server_task(host::engine& engine, const task_state& state, const std::vector<pipe_state>& pipe_states)
    : task(engine.add_task(state.size)), frame(task), _requested(queue(state.requested)),
      _strategy(&task, &task, &task, frame.wrappers, frame, frame, frame.speed_meter, state.overlap) {
    for (const pipe_state& pipe : pipe_states) add_pipe(pipe);
    measure(pipe_states);
    // Work is set after measure, which leaves 0-1 as the assigned range of each pipe that has a
    // known speed.
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        pipes[i]->assigned = ranges(pipe_states[i].work);
        pipes[i]->expected_pos = pipe_states[i].at;
    }

    task.needed = ranges(state.needed);
    task.errors = ranges(state.errors);
    task.priority = ranges(state.priority);
    if (!state.repaired.empty())
        task.corrections[task.errors.at(0).pos][pipes.at(0)->source.id] = ranges(state.repaired);
    frame.block_size = state.block_size;
}

void server_task::add_pipe(const pipe_state& state) {
    host::resource& source = state.same_source ? pipes.back()->source : task.add_resource(state.kind);
    // A shared source takes what it holds from the last pipe that names it, so such pipes must
    // repeat the text, whereas origin stays set once one of them has it.
    source.holds = ranges(state.holds);
    source.origin = source.origin || state.origin;
    source.new_pipes.base_length = 100;
    source.new_pipes.keep_alive = state.keep_alive;
    if (state.state == link::adopted) {
        frame.insert(source);
        frame.wrappers.insert_outter_pipe(pipes.emplace_back(&source.accept_pipe()), true);
        return;
    }

    host::pipe& pipe = *pipes.emplace_back(&frame.create_pipe(source));
    frame.wrapper_of(pipe)->open();
    pipe.begin_connect();
    task.owner.advance(state.connect_ms);
    if (state.state == link::connected) pipe.finish_connect();
}

// Fills the speed windows of the pipes that are to have a speed.
void server_task::measure(const std::vector<pipe_state>& pipe_states) {
    constexpr u32 samples_per_second = 10;
    for (u32 sample = 0; sample < 30 * samples_per_second; ++sample) {
        task.owner.advance(ms_per_second / samples_per_second);
        // A speed of 100 comes as 300 samples of 10 bytes, 100 ms apart. One that is no multiple
        // of 10 would be cut by the division and fail the assertion below.
        for (std::size_t i = 0; i < pipes.size(); ++i)
            if (is_known(pipe_states[i].speed)) pipes[i]->receive({0, pipe_states[i].speed / samples_per_second});
    }

    for (std::size_t i = 0; i < pipes.size(); ++i) {
        pipes[i]->receive({0, 0}); // or it would count as silent
        if (!is_known(pipe_states[i].speed)) continue;
        pipes[i]->assigned = {range{0, 1}};
        data_pipe_wrapper& wrapper = *frame.wrapper_of(*pipes[i]);
        wrapper.init_pipe_dispatch_param(task.file_size, true, true);
        wrapper.update_pipe_speed();
        wrapper.get_res_wrapper()->calc_speed_stat();
        ASSERT_EQ(wrapper.get_pipe_speed(), pipe_states[i].speed);
    }
}

std::string server_task::cycle() {
    const call_scope scope;
    frame.refresh(true);
    _strategy.do_dispatch(_requested);

    std::string text;
    for (const host::pipe* pipe : pipes)
        text += concat(text.empty() ? "" : " | ", pipe->assigned.empty() ? "-" : text_of(pipe->assigned));
    return text;
}

} // namespace rangeherd::test
