// What an engine can count on when it drives pipes and timers for the module.
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using hosting = plugin_test;

constexpr u64 tick_ms = 2000;

TEST_F(hosting, a_pipe_that_has_connected_gets_work_when_it_asks_or_else_at_the_next_tick) {
    constexpr u64 phase_ms = tick_ms / 4; // the task's ticks fall this long after the global ones
    start();
    engine.advance(phase_ms);
    download& one = add_download(100 * MiB);
    const auto open_one_pipe = [&] {
        host::resource& server = one.task.add_resource(http);
        server.max_pipes = 1;
        return &one.insert(server);
    };

    host::resource* server = open_one_pipe();
    engine.advance(tick_ms - phase_ms);
    ASSERT_EQ(server->pipes.size(), 1U);
    host::pipe& asking = *server->pipes.front();
    ASSERT_EQ(asking.opens, 1U);
    asking.connect();
    EXPECT_TRUE(asking.assigned.empty());
    asking.ask_for_ranges();
    EXPECT_FALSE(asking.assigned.empty());

    server = open_one_pipe();
    engine.advance(tick_ms);
    ASSERT_EQ(server->pipes.size(), 1U);
    host::pipe& waiting = *server->pipes.front();
    ASSERT_EQ(waiting.opens, 1U);
    waiting.connect();
    EXPECT_TRUE(waiting.assigned.empty());
    engine.advance(phase_ms);
    EXPECT_FALSE(waiting.assigned.empty());
}

TEST_F(hosting, timers_are_told_apart_by_sink_and_id_and_are_all_killed_in_the_end) {
    const auto timers = [this] {
        std::vector<std::tuple<IAsynTimerEvents*, u32, u32, bool>> set;
        for (const auto& [due, timer] : engine.timers.pending())
            set.emplace_back(timer.sink.get(), timer.id, timer.period_ms, timer.repeats);
        return set;
    };
    start();
    add_download(100 * MiB);
    const auto both = timers();
    ASSERT_EQ(both.size(), 2U);
    EXPECT_NE(std::get<0>(both[0]), std::get<0>(both[1]));
    for (const auto& [sink, id, period, repeats] : both) EXPECT_TRUE(id == 0 && period == tick_ms && repeats);

    downloads.clear();
    EXPECT_EQ(timers().size(), 1U);
    stop();
    EXPECT_THAT(engine.timers.pending(), testing::IsEmpty());
}

TEST_F(hosting, releasing_the_bridge_closes_detaches_and_hands_back_every_pipe_before_it_returns) {
    download& one = add_download(100 * MiB);
    host::pipe& connected = one.accept(peer);
    std::vector<std::string> calls;
    connected.on_close = [&](host::pipe& pipe) { calls.push_back(pipe.is_attached() ? "Close" : "Close detached"); };
    connected.source.on_close_pipe = [&](host::pipe& pipe) {
        calls.push_back(pipe.was_detached() ? "CloseDataPipe" : "CloseDataPipe attached");
    };

    downloads.clear();
    EXPECT_THAT(calls, testing::ElementsAre("Close", "CloseDataPipe"));
    EXPECT_TRUE(connected.is_retired);
}

} // namespace
} // namespace rangeherd::test
