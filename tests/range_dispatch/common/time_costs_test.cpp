/*
 * Checks the time estimates, in milliseconds, for fetching a range through a pipe. The first two
 * tests pass plain figures to the cost functions. The last measures a real pipe and shows that a
 * fresh sibling is judged by the figures of their common resource.
 */
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

namespace rangeherd::test {
namespace {

TEST(time_costs, weigh_a_new_connection_against_reading_on) {
    // The 2000 bytes take 2000 ms at 1000 bytes per second, and a reconnect adds 500. From 2900
    // the pipe can instead read 100 unwanted bytes, so the least cost is 2100; from 2000 that
    // detour would take 1000 ms and reconnecting wins. Beyond the start, reading on cannot help.
    const struct {
        const char* name;
        pipe_figures pipe;
        u32 direct, least;
    } cases[] = {
        // for 3000-5000            speed, connect time, connected, keep-alive, position
        {"keep-alive", {1000, 500, true, true}, 2000, 2000},
        {"stands at the start", {1000, 500, true, false, 3000}, 2000, 2000},
        {"stands just before", {1000, 500, true, false, 2900}, 2500, 2100},
        {"stands far before", {1000, 500, true, false, 2000}, 2500, 2500},
        {"stands beyond", {1000, 500, true, false, 3001}, 2500, 2500},
        {"not connected", {1000, 500, false, true, 2900}, 2500, 2500},
        {"no connect time", {1000, unknown_time, true, false, 2000}, unknown_cost, 3000},
        {"no speed", {unknown_speed, 500, true, false, 2900}, unknown_cost, unknown_cost},
        {"speed 0", {0, 500, true, true}, unknown_cost, unknown_cost},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(direct_cost({3000, 2000}, c.pipe), c.direct) << c.name;
        EXPECT_EQ(least_cost({3000, 2000}, c.pipe), c.least) << c.name;
    }
}

TEST(time_costs, of_a_nearly_dead_pipe_stop_just_below_unknown) {
    // 4,294,967,000 ms still fits 32 bits, but one byte more does not and is capped. With 2^61
    // bytes the product with 1000 would overflow even 64 bits.
    EXPECT_EQ(transfer_time(4'294'967, 1), 4'294'967'000U);
    EXPECT_EQ(transfer_time(4'294'968, 1), unknown_cost - 1);
    EXPECT_EQ(transfer_time(u64{1} << 61, 1), unknown_cost - 1);
    // The transfer alone fits, and the added 500 ms take the sum over the limit.
    EXPECT_EQ(direct_cost({0, 4'294'967}, {.speed = 1, .connect_time = 500}), unknown_cost - 1);
}

using resource_costs = plugin_test;

TEST_F(resource_costs, judge_a_new_pipe_by_the_measured_one_of_its_resource) {
    start();
    task_frame frame(engine.add_task(MiB));
    host::resource& server = frame.task.add_resource(host::kinds::http);
    host::pipe& measured = frame.create_pipe(server);
    const data_pipe_wrapper& fresh = *frame.wrapper_of(frame.create_pipe(server));
    EXPECT_EQ(range_time_cost({0, 1000}, fresh), unknown_cost);

    frame.wrapper_of(measured)->open();
    measured.begin_connect();
    engine.advance(2500);
    measured.finish_connect();
    measured.assigned = {range{0, MiB}};
    // 100 bytes per 100 ms for 30 seconds make 1000 bytes per second.
    for (u64 pos = 0; pos < 30'000; pos += 100) {
        engine.advance(100);
        measured.receive({pos, 100});
    }
    frame.refresh(false);
    // The pipe's speed is updated before the resource's statistic, through which the unmeasured
    // sibling gets its estimate.
    frame.wrapper_of(measured)->update_pipe_speed();
    frame.wrapper_of(server)->calc_speed_stat();

    EXPECT_EQ(range_time_cost({0, 1000}, fresh), 1000U + 2500);
    EXPECT_EQ(len_time_cost(1000, fresh), 1000U + 2500);
    EXPECT_EQ(range_direct_time_cost({0, 1000}, fresh), 1000U + 1000); // an HTTP connect counts a second at most
    // The pipe stands at 30,000, so it reads 200 bytes of gap and 300 wanted ones, cheaper than
    // 2500 ms for a new connection.
    EXPECT_EQ(range_time_cost({30'200, 300}, *frame.wrapper_of(measured)), 500U);
}

} // namespace
} // namespace rangeherd::test
