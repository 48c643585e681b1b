/*
 * Sets up a task in the test engine and runs single phases of the connect cycle on it. Tests add
 * resources and pipes, let simulated time flow and call a phase. Each phase goes through run(),
 * which refreshes the frame and builds a new cycle, so a change to the status, the tuning or the
 * variant takes effect at the next call.
 */
#pragma once

#include "dispatcher/connect_dispatch/task/connect_cycle.h"
#include "dispatcher/connect_dispatch/task/member_cdn_dispatcher.h"
#include "dispatcher/connect_dispatch/task/normal_connect_dispatch.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

namespace rangeherd::test {

namespace kinds = host::kinds;

// Runs single phases of a cycle on real wrappers, with the status and the orders that the test sets.
class phase_test : public plugin_test {
protected:
    static constexpr u64 share_of_each_pipe = 1024 * MiB;

    host::resource& source(i32 kind) { return task.add_resource(kind); }
    host::pipe& connected(i32 kind) { return frame.connect_pipe(source(kind)); }
    data_pipe_wrapper& wrapper(const host::pipe& pipe) const { return *frame.wrapper_of(pipe); }

    // Gives a pipe work, which it does at that speed during `flow`.
    host::pipe& at_speed(u32 speed, host::pipe& pipe) {
        // Each pipe gets a share of its own, placed by its index, so that no two do the same work:
        // the third starts at 2048 MiB. The task has room for 1000 shares.
        pipe.assigned = {range{_speeds.size() * share_of_each_pipe, share_of_each_pipe}};
        _speeds.emplace_back(&pipe, speed);
        return pipe;
    }

    // By default long enough for every pipe to be measured.
    void flow(u32 seconds = 12) {
        constexpr u32 steps_per_second = 10;
        for (u32 step = 1; step <= seconds * steps_per_second; ++step) {
            engine.advance(ms_per_second / steps_per_second);
            // A pipe without work is passed over. The division drops the remainder, so a speed
            // below 10 would move nothing.
            for (const auto& [pipe, speed] : _speeds)
                if (const auto work = pipe->next_work()) pipe->receive({work->pos, speed / steps_per_second});
            if (step % steps_per_second == 0) survey_pipes();
        }
    }

    void become_member() { _variant = &member_cdn_dispatcher::variant; }

    u32 handle_failures() { return run(process_connect_failed_res); }
    pipe_survey survey_pipes() { return run(init_pipe_vec); }
    resource_survey survey_resources() { return run(init_res_vec); }

    // Answers what is left of the orders.
    dispatch_parameters open() {
        dispatch_parameters left = orders;
        run([&](const connect_cycle& cycle) {
            // Naming this survey first fixes the order of the two; as arguments of one call they
            // could run in either order.
            const pipe_survey pipes = init_pipe_vec(cycle);
            open_some_pipe(cycle, left, pipes, init_res_vec(cycle));
        });
        return left;
    }

    u32 close() {
        return run([&](const connect_cycle& cycle) { return close_some_pipe(cycle, orders, init_pipe_vec(cycle)); });
    }

    // A letter for each pipe that the engine ever made: waiting, opening, connected, idle or gone.
    std::string states() const {
        // The state number is the index, so the string has to follow the order of the enum. Two
        // states share the o, and a pipe whose wrapper is gone shows a dash.
        std::string letters;
        for (const host::pipe& pipe : engine.pipes.all()) {
            const data_pipe_wrapper* known = frame.wrapper_of(pipe);
            letters += known == nullptr ? '-' : "wooCi"[known->get_connect_state()];
        }
        return letters;
    }

    // This has to stand before the frame, which is built on the task that it starts.
    host::task& task = start_with_a_task();
    task_frame frame{task};
    connect_tuning tuning = connect_tuning::defaults();
    download_status status{.network = {}, .speeds = {}, .settings = {}, .acceptable = {2048, 4096}};
    dispatch_parameters orders;

private:
    host::task& start_with_a_task() {
        start();
        return engine.add_task(1000 * share_of_each_pipe);
    }

    template <class Phase>
    std::invoke_result_t<Phase, const connect_cycle&> run(Phase phase) {
        // The cycle and what it borrows end with this call, so a result may point to wrappers but
        // not into the cycle.
        const call_scope scope;
        frame.refresh(false);
        const addressed_log log{_variant->log, this};
        const connect_task lent{frame.needed, frame.file_size, frame.wrappers, frame, frame.speed_meter, task.type,
                                true};
        return phase(connect_cycle{*_variant, log, lent, tuning, status});
    }

    const connect_variant* _variant = &normal_connect_dispatch::variant;
    std::vector<std::pair<host::pipe*, u32>> _speeds;
};

} // namespace rangeherd::test
