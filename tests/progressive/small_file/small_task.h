// A small file's dispatcher on real wrappers, driven by hand. Positions are in KiB, and speeds in KiB per second.
#pragma once

#include "dispatcher/progressive/small_file/small_file_dispatcher_v2.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

namespace rangeherd::test {

inline std::vector<range> kib(std::string_view text) {
    std::vector<range> scaled = ranges(text);
    for (range& r : scaled) r = {r.pos * KiB, r.is_open() ? length_to_end : r.length * KiB};
    return scaled;
}

inline std::string kib_text(std::vector<range> list) {
    for (range& r : list) {
        if (r.pos % KiB != 0 || (!r.is_open() && r.length % KiB != 0)) return "bytes " + text_of(list);
    }
    for (range& r : list) r = {r.pos / KiB, r.is_open() ? length_to_end : r.length / KiB};
    return text_of(list);
}

struct pipe_setup {
    i32 kind = host::kinds::http;
    const char* has = ""; // its present work
    std::optional<u32> speed{};
    std::optional<u32> then{}; // its speed in a second window, after `speed`
    std::optional<u32> experience{};
    std::optional<u64> at{}; // the expected position
    bool connected = true;
    bool sibling = false; // on the resource of the pipe before
    u32 wants = 64;       // the minimum expected length
};

class small_task {
public:
    static constexpr u32 connect_ms = 50;
    static constexpr u32 window_seconds = 5;

    // The sources refuse further pipes.
    small_task(host::engine& engine, u64 size_kib, const std::vector<pipe_setup>& setups = {})
        : task(engine.add_task(size_kib * KiB)) {
        for (const pipe_setup& setup : setups) open(setup);
        task.owner.advance(connect_ms);
        for (std::size_t i = 0; i < setups.size(); ++i) {
            if (setups[i].connected) pipes[i]->finish_connect();
        }
        measure(setups);
        frame.speed_meter.reset_avg();
    }

    host::resource& add_source(i32 kind) {
        host::resource& source = task.add_resource(kind);
        frame.insert(source);
        return source;
    }

    void dispatch() {
        const call_scope scope;
        frame.refresh(true);
        subject.do_dispatch({});
    }

    void connect_dispatch() {
        const call_scope scope;
        frame.refresh(true);
        subject.do_connect_dispatch();
    }

    // What each pipe was last told; "." for one that was told nothing.
    std::string orders() const {
        std::string text;
        for (const host::pipe* pipe : pipes)
            text += (pipe == pipes.front() ? "" : " | ") + (pipe->changes == 0 ? "." : kib_text(pipe->last_change));
        return text;
    }

    data_pipe_wrapper& wrapper(std::size_t index) const { return *frame.wrapper_of(*pipes.at(index)); }

    host::task& task;
    task_frame frame{task};
    small_file_dispatcher_v2 subject{&task, frame.wrappers, frame, frame.speed_meter};
    std::vector<host::pipe*> pipes;

private:
    void open(const pipe_setup& setup) {
        host::resource& source = setup.sibling ? pipes.back()->source : task.add_resource(setup.kind);
        source.refuses_pipes = true;
        if (setup.experience) source.experience_speed = *setup.experience * KiB;
        host::pipe& pipe = *pipes.emplace_back(&frame.create_pipe(source));
        pipe.min_expected_length = setup.wants * KiB;
        frame.wrapper_of(pipe)->open();
        pipe.begin_connect();
    }

    // One delivery in an otherwise empty window gives an exact speed. An empty one keeps a time-out away. A second
    // window follows when a pipe changes its speed, and the others keep theirs in it.
    void measure(const std::vector<pipe_setup>& setups) {
        const auto deliver = [](host::pipe* pipe, u32 bytes) { pipe->raise(&IDataPipeEvents::OnRecvData, 0U, bytes); };
        const auto window = [&](const auto& speed_of) {
            task.owner.advance(window_seconds * ms_per_second);
            for (std::size_t i = 0; i < setups.size(); ++i) {
                deliver(pipes[i], speed_of(setups[i]) * KiB * window_seconds);
                wrapper(i).set_uncomplete_ranges(queue("0-1"));
                wrapper(i).update_pipe_speed();
            }
        };
        for (std::size_t i = 0; i < setups.size(); ++i) {
            if (setups[i].speed) deliver(pipes[i], 0);
        }
        window([](const pipe_setup& setup) { return setup.speed.value_or(0); });
        if (std::any_of(setups.begin(), setups.end(), [](const pipe_setup& setup) { return setup.then.has_value(); }))
            window([](const pipe_setup& setup) { return setup.then.value_or(setup.speed.value_or(0)); });
        for (std::size_t i = 0; i < setups.size(); ++i) {
            pipes[i]->assigned = kib(setups[i].has);
            if (setups[i].at) pipes[i]->expected_pos = *setups[i].at * KiB;
        }
    }
};

struct small_file_test : plugin_test {
    small_file_test() {
        engine.settings.set("dispatch_config", "peer_speed_calc_sample_count", i64{5});
        start();
    }
};

} // namespace rangeherd::test
