#pragma once

#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

namespace rangeherd::test {

// One task under the P2P strategy, whose cycles are run by hand. Pipes of equal rank are served in the order in
// which the test adds them.
class p2p_test : public plugin_test {
protected:
    struct task_shape {
        u64 size;
        u32 block_size = 1000;
        u32 type = BT_TASK;
        bool overlap = true;
    };

    // Replaces the task, so that a table can run each row on a new one.
    host::task& begin(const task_shape& shape) {
        start();
        _strategy.reset();
        frame.emplace(engine.add_task(shape.size));
        frame->task.type = shape.type;
        frame->block_size = shape.block_size;
        _strategy.emplace(&frame->task, frame->priority, frame->needed, frame->file_size, frame->wrappers, *frame,
                          *frame, frame->speed_meter, shape.type, shape.overlap);
        return frame->task;
    }

    // A connected pipe on a source of its own. While it has no speed, `need` is its minimum length.
    host::pipe& add(i32 kind, u32 need, std::string_view holds = "0-end", std::string_view work = "") {
        host::resource& source = frame->task.add_resource(kind);
        source.holds = ranges(holds);
        source.new_pipes.base_length = need;
        source.new_pipes.min_expected_length = need;
        host::pipe& pipe = frame->connect_pipe(source);
        pipe.assigned = ranges(work);
        return pipe;
    }
    host::pipe& peer(u32 need, std::string_view holds = "0-end", std::string_view work = "") {
        return add(host::kinds::bt, need, holds, work);
    }
    host::pipe& server(u32 need, std::string_view holds = "0-end", std::string_view work = "") {
        return add(host::kinds::http, need, holds, work);
    }

    // A peer whose connect has begun; with `in_handshake`, the peer has accepted and not answered yet.
    host::pipe& connecting_peer(u32 need, bool in_handshake, std::string_view holds = "0-end") {
        host::resource& source = frame->task.add_resource(host::kinds::bt);
        source.holds = ranges(holds);
        source.new_pipes.base_length = need;
        source.new_pipes.min_expected_length = need;
        host::pipe& pipe = frame->create_pipe(source);
        frame->wrapper_of(pipe)->open();
        pipe.begin_connect();
        if (in_handshake) pipe.accept_connect();
        return pipe;
    }

    // Lets the pipes show these speeds for long enough to be measured. What they hold and the task needs stays.
    void measure(std::initializer_list<std::pair<host::pipe*, u32>> speeds) {
        constexpr u32 step_ms = 100;
        constexpr u32 steps = 200;
        for (u32 step = 0; step < steps; ++step) {
            engine.advance(step_ms);
            for (const auto& [pipe, speed] : speeds)
                pipe->raise(&IDataPipeEvents::OnRecvData, u64{0}, bytes_in(step_ms, speed));
        }
        for (const auto& [pipe, speed] : speeds) {
            const host::range_set work = std::exchange(pipe->assigned, {range{0, 1}});
            data_pipe_wrapper& wrapper = *frame->wrapper_of(*pipe);
            wrapper.init_pipe_dispatch_param(0, false, false);
            wrapper.update_pipe_speed();
            EXPECT_EQ(wrapper.get_pipe_speed(), speed);
            pipe->assigned = work;
        }
    }

    void dispatch(std::string_view requested = "") {
        frame->refresh(false);
        dispatch_as_read(requested);
    }

    // Without reading the host's lists again.
    void dispatch_as_read(std::string_view requested = "") {
        const call_scope scope;
        _strategy->do_dispatch(queue(requested));
    }

    // Runs the periodic cycles of up to ten minutes.
    void wait_for_work(const host::pipe& pipe) {
        for (int tick = 0; tick < 300 && pipe.assigned.empty(); ++tick) {
            engine.advance(2000);
            dispatch();
        }
    }

    static std::string work_of(const host::pipe& pipe) { return text_of(pipe.assigned); }

    std::optional<task_frame> frame;

private:
    std::optional<normal_dispatcher_imp> _strategy;
};

} // namespace rangeherd::test
