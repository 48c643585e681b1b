/*
 * Provides the fixture for tests of the global dispatcher, with helpers that bring tasks, sources
 * and pipes into a known state through each task's bridge. Network reports go in through the
 * statistics, limits through the settings, and speeds by taking bytes out of the needed ranges.
 * Time passes only when a helper or test advances the engine, so a test prepares its state, lets
 * ticks go by, and then reads global() or a string of marks. In such a string the position of a
 * character is that of the pipe in the list.
 */
#pragma once

#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {

using host_pipes = std::vector<host::pipe*>;

enum transport { tcp, udt };

// Tasks whose own timers never fire and whose pipes the engine makes, so that only the global dispatcher acts.
class global_test : public plugin_test {
protected:
    static constexpr u32 interval = 2000;
    // 64 GiB, computed from a u64 so that it is not cut to 32 bits. At 100 MiB per second run_at
    // could go on for some 655 s before a task ran out of ranges.
    static constexpr u64 file_size = u64{64} * 1024 * MiB;

    explicit global_test(u32 start_tick = host::engine::default_start_tick) : plugin_test(start_tick) {
        engine.settings.set("dispatch_config", "dispatch_period", i64{3600}); // the longest
    }

    static global_dispatcher& global() { return global_dispatcher::get_instance(); }

    void set_env(const std::string& key, i64 value) { engine.settings.set("env", key, value); }
    // All the ticks pass in one call, 6000 ms for tick(3), so nothing can be changed between them.
    // report_network needs that and therefore loops.
    void tick(u32 times = 1) { engine.advance(times * interval); }

    // The UDT limit comes first. The optimisation is switched on along with the limits, and TCP
    // stays unlimited unless a second value is given.
    void limit_connections(u32 udt_limit, u32 tcp_limit = no_limit) {
        set_env("enable_connection_optimization", 1);
        set_env("user_global_udt_connection_limit", udt_limit);
        set_env("user_global_tcp_connection_limit", tcp_limit);
    }

    download& add_task() { return add_download(file_size); }

    // Passive while it is inserted, which keeps the task's connect dispatcher from running.
    static host::resource& add_source(download& owner, i32 kind = host::kinds::peer) {
        host::resource& source = owner.task.add_resource(kind);
        source.passive = true;
        // The flag is needed during the insertion only; cleared in the same statement, it leaves
        // an ordinary source behind.
        owner.insert(source).passive = false;
        return source;
    }

    static host::pipe& add_waiting(download& owner, host::resource& source, transport over) {
        // Has to be set before the pipe is made, and stays set on the source for pipes made later.
        source.new_pipes.udt = over == udt;
        host::pipe& pipe = source.make_pipe();
        EXPECT_EQ(owner.bridge->InsertOutterPipe(&pipe), S_OK);
        return pipe;
    }

    // Hands the pipe over as one that the other side opened, through InsertPassivePipe, so the
    // dispatcher finds it connected and has nothing to open.
    static host::pipe& add_connected(download& owner, host::resource& source, transport over) {
        source.new_pipes.udt = over == udt;
        host::pipe& pipe = source.accept_pipe();
        EXPECT_EQ(owner.bridge->InsertPassivePipe(&pipe), S_OK);
        return pipe;
    }

    // Each on a source of its own.
    static host_pipes waiting(download& owner, std::size_t count, transport over, i32 kind = host::kinds::peer) {
        host_pipes pipes(count);
        for (host::pipe*& pipe : pipes) pipe = &add_waiting(owner, add_source(owner, kind), over);
        return pipes;
    }

    static host_pipes connected(download& owner, std::size_t count, transport over, i32 kind = host::kinds::peer) {
        host_pipes pipes(count);
        for (host::pipe*& pipe : pipes) pipe = &add_connected(owner, add_source(owner, kind), over);
        return pipes;
    }

    // One character for each pipe: x for yes, a dot for no.
    template <class Question>
    static std::string marks(const host_pipes& pipes, Question question) {
        std::string text;
        for (const host::pipe* pipe : pipes) text += question(*pipe) ? 'x' : '.';
        return text;
    }
    // Tells of the past, not of the present: a pipe opened once and closed since still shows x. Of
    // three pipes with only the second ever opened, the text is ".x.".
    static std::string opened(const host_pipes& pipes) {
        return marks(pipes, [](const host::pipe& pipe) { return pipe.opens > 0; });
    }
    static std::string closed(const host_pipes& pipes) {
        return marks(pipes, [](const host::pipe& pipe) { return pipe.closes > 0; });
    }
    static std::string abandoned(const host_pipes& pipes) {
        return marks(pipes, [](const host::pipe& pipe) { return pipe.source.abandoned; });
    }

    // Lets the tasks advance at these speeds, without any pipe.
    void run_at(const std::vector<u32>& speeds, u32 seconds) {
        for (u32 second = 0; second < seconds; ++second) {
            for (std::size_t i = 0; i < speeds.size(); ++i) {
                host::range_set& needed = downloads[i].task.needed;
                // Progress is taken off the front of the first needed range, so that set must not
                // be empty. The list of speeds may be shorter than the list of downloads, but not
                // longer.
                needed.remove({needed.begin()->pos, speeds[i]});
                downloads[i].bridge->DispatchRanges({});
            }
            // The clock moves once per round, after every listed task has had its bytes, so that
            // their speeds fall into the same second.
            engine.advance(ms_per_second);
        }
    }

    void report_network(net_stat_level level, u32 ticks) {
        for (u32 i = 0; i < ticks; ++i) {
            // Stored anew before each tick, because a report that has been counted is replaced by
            // no_trouble.
            engine.statistics.set("autonomous_lan", "network_condition", i64{level});
            tick();
        }
    }
};

} // namespace rangeherd::test
