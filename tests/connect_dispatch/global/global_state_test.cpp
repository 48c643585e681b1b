// What the global dispatcher finds out about the network and the speeds, and what it keeps of that.
#include "dispatcher/connect_dispatch/global/bandwidth_detector.h"
#include "tests/connect_dispatch/global/global_test.h"

namespace rangeherd::test {
namespace {

using network_detection = global_test;
using speed_limit = global_test;
using global_speeds = global_test;
using learned_bandwidth = global_test;

// With the optimisation off, four reports change nothing: the statistic still says worse and the
// interval stays 0. With it on, a tick counts a report and puts no_trouble in its place; three
// counted reports mean congestion, a fourth the terrible state. Had the first four counted, that
// state would hold too early below.
TEST_F(network_detection, counts_each_report_once_and_only_while_optimising) {
    start();
    report_network(net_stat_worse, 4);
    EXPECT_EQ(get_network_condition(), net_stat_worse);
    EXPECT_EQ(global().open_pipe_interval(), 0U);

    set_env("enable_connection_optimization", 1);
    report_network(net_stat_worse, 3);
    EXPECT_TRUE(global().congestion_detected());
    EXPECT_EQ(get_network_condition(), net_stat_no_trouble);

    // Stored by hand, not through report_network, to stop 1 ms short of the tick: the extra
    // try_do_dispatch(true) must not count the report early.
    engine.statistics.set("autonomous_lan", "network_condition", i64{net_stat_worse});
    engine.advance(interval - 1);
    global().try_do_dispatch(true);
    EXPECT_FALSE(global().network_state_terrible());
    engine.advance(1);
    EXPECT_TRUE(global().network_state_terrible());
    EXPECT_EQ(global().open_pipe_interval(), 2000U);

    // No new report comes in during these ten ticks, and the counted ones have been replaced, so
    // nothing keeps either flag up.
    tick(10);
    EXPECT_FALSE(global().network_state_terrible() || global().congestion_detected());
}

// Together the tasks make 90 KiB per second, exactly nine tenths of 100 KiB. A single byte more on
// the limit lifts the mark above that speed.
TEST_F(speed_limit, is_reached_at_nine_tenths_of_the_lower_limit_and_then_excuses_the_network) {
    set_env("enable_connection_optimization", 1);
    add_task();
    add_task();
    run_at({60 * KiB, 30 * KiB}, 60);
    const auto is_reached = [this](u32 host_limit, u32 user_limit) {
        engine.speed_limit.bytes_per_second = host_limit;
        set_env("user_download_speed_limit", user_limit);
        report_network(net_stat_worse, 4); // the tasks keep their figures while nothing dispatches
        // Each call feeds the same four bad reports, so exactly one of the two may hold: at the
        // limit the terrible state is not declared, and one left by the call before has to end.
        EXPECT_NE(global().reach_max_speed(), global().network_state_terrible());
        return global().reach_max_speed();
    };

    EXPECT_FALSE(is_reached(no_limit, no_limit));
    EXPECT_TRUE(is_reached(100 * KiB, no_limit));
    EXPECT_TRUE(is_reached(200 * KiB, 100 * KiB));
    EXPECT_FALSE(is_reached(200 * KiB, 100 * KiB + 1));
}

// The getter is asked right after set_env with no tick between, so a new limit must show at once.
// Zero becomes 1 and 2048 MiB is cut to 1024 MiB, while no_limit is exempt from the cap.
TEST_F(speed_limit, of_the_user_reaches_every_task_within_its_bounds) {
    add_task();
    add_task();
    const std::pair<u32, u32> cases[] = {{0, 1}, {5000, 5000}, {2048 * MiB, 1024 * MiB}, {no_limit, no_limit}};
    for (const auto& [set, handed_on] : cases) {
        set_env("user_download_speed_limit", set);
        for (const download& task : downloads)
            EXPECT_EQ(dynamic_cast<dispatch_set_info_getter&>(*task.bridge).get_user_speed_limit(), handed_on);
    }
}

TEST_F(global_speeds, add_up_the_tasks_that_have_a_figure) {
    add_task();
    add_task();
    add_task(); // never measured
    EXPECT_EQ(global().curr_total_down_speed(), unknown_speed);
    EXPECT_EQ(global().get_global_this_cycle_avg_down_speed(), unknown_speed);
    EXPECT_EQ(global().get_global_speed_trend(), download_speed_trend_unkowned);

    // Speeds go to the tasks by position, so the third stays without a figure. It must be left out
    // of the sum and not make the whole sum unknown.
    run_at({100 * KiB, 50 * KiB}, 60);
    u32 total = 0;
    plugin.dispatcher().GetTotalSpeed(&total);
    EXPECT_EQ(total, 150 * KiB);
    EXPECT_EQ(global().curr_total_down_speed(), 150 * KiB);
    EXPECT_NEAR(global().get_global_phase_avg_speed(), 150 * KiB, 3 * KiB);
    EXPECT_EQ(global().get_global_speed_trend(), download_in_stable_level);

    run_at({200 * KiB, 50 * KiB}, 15);
    EXPECT_EQ(global().get_global_speed_trend(), download_speed_up);

    // The variable still holds 150 KiB from above, so a 0 proves that the call writes its result
    // even without tasks, and not as unknown_speed.
    downloads.clear();
    tick();
    plugin.dispatcher().GetTotalSpeed(&total);
    EXPECT_EQ(total, 0U);
}

// 48 tasks at 100 MiB make 4800 MiB per second, more than a u32 holds; wrapped, that would read as
// 704 MiB. The sum stops one below unknown_speed, which has a meaning of its own.
TEST_F(global_speeds, saturate_rather_than_wrap_or_read_as_unknown) {
    const std::vector<u32> speeds(48, 100 * MiB);
    for (std::size_t i = 0; i < speeds.size(); ++i) add_task();
    run_at(speeds, 20);

    EXPECT_EQ(global().get_total_down_speed(), unknown_speed - 1);
    EXPECT_EQ(global().get_global_this_cycle_avg_down_speed(), unknown_speed - 1);
}

// The figure starts at 50 KiB, the first run lifts it to 300 KiB, and the slower second one with
// 200 KiB in total must not lower it. After stop() it is in the statistics, from which the next
// start() takes it.
TEST_F(learned_bandwidth, is_the_highest_total_speed_and_survives_uninit_and_init) {
    add_task();
    add_task();
    EXPECT_EQ(current_local_bandwidth(), 50 * KiB);
    run_at({200 * KiB, 100 * KiB}, 60);
    run_at({100 * KiB, 100 * KiB}, 60);
    stop();
    EXPECT_EQ(engine.statistics.integer("bandwidth_detector", "local_history_bandwidth"), 300 * KiB);

    start();
    EXPECT_EQ(current_local_bandwidth(), 300 * KiB);
}

// The value has to be stored before start(), which loads it; stop() ends the round so that the
// next start() loads again.
TEST_F(learned_bandwidth, is_bounded_when_it_is_loaded) {
    for (const auto& [stored, loaded] : {std::pair<i64, u32>{1, 20 * KiB}, {600 * MiB, 512 * MiB}}) {
        engine.statistics.set("bandwidth_detector", "local_history_bandwidth", stored);
        start();
        EXPECT_EQ(current_local_bandwidth(), loaded);
        stop();
    }
}

// With the tasks' own dispatchers at work.
class global_flags : public global_test {
protected:
    // The base constructor has already stored its long period, so the key must be taken out here,
    // after it, for the tasks' timers to fire.
    global_flags() { engine.settings.erase("dispatch_config", "dispatch_period"); }
};

// Nine tenths of zero is zero, a speed that a task without data has already. Whichever of the two
// limits is zero, at least one pipe must still open.
TEST_F(global_flags, a_speed_limit_of_zero_still_lets_a_lone_task_connect) {
    for (const bool is_hosts : {true, false}) {
        engine.speed_limit.bytes_per_second = is_hosts ? 0 : no_limit;
        set_env("user_download_speed_limit", is_hosts ? no_limit : 0);
        download& task = add_task();
        tick();
        const host::resource& server = task.add(host::kinds::http);
        tick(3);

        EXPECT_THAT(opened(server.pipes), testing::HasSubstr("x")) << is_hosts;
        stop();
    }
}

TEST_F(global_flags, switching_the_optimisation_off_ends_a_terrible_network_state) {
    set_env("enable_connection_optimization", 1);
    add_task();
    const host::resource& only_source = add_task().add(host::kinds::peer);
    tick();
    host::pipe& pipe = *only_source.pipes.at(0);
    report_network(net_stat_worse, 4);
    ASSERT_TRUE(global().network_state_terrible());

    // No failed pipe is retried in that state for as long as some other task is getting data.
    set_env("enable_connection_optimization", 0);
    // Only the first task gets data here, which keeps the condition for holding back retries in
    // place. The 10 s give the global dispatcher five ticks with the optimisation off before the
    // pipe fails.
    run_at({100 * KiB}, 10);
    pipe.fail();
    run_at({100 * KiB}, 120);

    // The first opening and one retry; a state that had outlived the switch would leave this at 1.
    EXPECT_EQ(pipe.opens, 2U);
}

} // namespace
} // namespace rangeherd::test
