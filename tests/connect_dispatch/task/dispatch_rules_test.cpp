/*
 * Feeds one set of measurements at a time to the dispatch rules and compares the orders that come
 * out with short phrases or counts. A ruled_task keeps one dispatch_rules alive across passes,
 * since the running pipe count, the waits and the choosiness carry over from one pass to the next.
 * The table tests therefore build a fresh one for each row, while the others change its input
 * between passes and check the series.
 */
#include "dispatcher/connect_dispatch/task/dispatch_rules.h"

#include <gmock/gmock.h>

namespace rangeherd {
namespace {

using testing::ElementsAre;

// A task well under way, at 85 % of its best speed, where only the trend rule has anything to say.
rule_inputs cruising() {
    rule_inputs in;
    in.now = all_ones - 4000; // every run of passes crosses the wrap
    in.speeds._curr_download_speed = 85'000;
    in.speeds._this_cycle_avg_down_speed = 85'000;
    in.speeds._curr_available_bandwidth = 100'000;
    return in;
}

struct ruled_task {
    dispatch_parameters pass() { return rules.apply(in); }

    // The counts of so many passes, one in each cycle.
    std::vector<u32> counts(u32 passes, u32 cycle_ms = 1800) {
        std::vector<u32> seen;
        // The clock moves after each pass, so a later call goes on one cycle after the last pass;
        // a cycle of 0 ms leaves the clock where it is.
        for (; passes > 0; --passes, in.now += cycle_ms) seen.push_back(pass()._new_pipe_count);
        return seen;
    }

    // Members are initialised in the order declared, so this has to stand before the rules built
    // from it.
    const connect_tuning tuning = connect_tuning::defaults();
    dispatch_rules rules{tuning, {logs::normal_connect_dispatch, this}};
    rule_inputs in = cruising();
};

// The orders of a pass in a few words.
std::string told(const dispatch_parameters& orders) {
    std::string text = orders._is_in_speed_recover_mode
                           ? concat("recover ", orders._speed_recover_mode_to_open_pipe_count)
                           : concat("open ", orders._new_pipe_count);
    if (orders._resume_fast_pipes_only) text += " fast only";
    if (orders._is_to_close_pipe) {
        text += orders._is_in_net_stat_recovery_mode ? ", close to relieve"
                : orders._is_in_congestion_mode      ? ", close to adapt"
                                                     : ", close slow";
        if (orders._is_to_close_low_speed_non_p2sp_pipes) text += " of any kind";
    }
    return orders.is_search_pointless ? text + ", no search" : text;
}

TEST(dispatch_rules, speed_beside_the_best_seen_decides_between_closing_and_recovering) {
    // The rows sit on both sides of the thresholds, with 100'000 as the best speed. An ordinary
    // task closes pipes from 90 % and recovers below 80 %, with more pipes below 60, 40 and 20 %.
    // A hot task closes from 70 % and insists on fast pipes down to 40 %.
    const struct {
        u32 speed;
        const char* ordinary;
        const char* hot;
    } rows[] = {
        {90'000, "open 15, close slow", "open 15, close slow"},
        {89'999, "open 15", "open 15, close slow"},
        {80'000, "open 15", "open 15, close slow"},
        {79'999, "recover 5", "open 15, close slow"},
        {70'000, "recover 5", "open 15, close slow"},
        {69'999, "recover 5", "recover 5 fast only"},
        {60'000, "recover 5", "recover 5 fast only"},
        {59'999, "recover 10", "recover 5 fast only"},
        {40'000, "recover 10", "recover 5 fast only"},
        {39'999, "recover 20", "recover 5"},
        {29'999, "recover 20", "recover 10"},
        {20'000, "recover 20", "recover 10"},
        {19'999, "recover 30", "recover 20"},
        {9'999, "recover 30", "recover 30"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        ruled_task task;
        task.in.speeds._curr_download_speed = row.speed;
        EXPECT_EQ(told(task.pass()), row.ordinary);
        task.in.is_hot_p2sp_task = true;
        EXPECT_EQ(told(task.pass()), row.hot);
    }
}

enum circumstance : u32 {
    new_task = 1 << 0,
    only_task = 1 << 1,
    at_limit = 1 << 2,
    bad_report = 1 << 3,
    congested = 1 << 4,
    terrible = 1 << 5,
    at_standstill = 1 << 6,
    very_fast = 1 << 7,
    unmeasured = 1 << 8,
    narrow_line = 1 << 9,
};

rule_inputs cruising_but(u32 circumstances) {
    const auto is = [&](circumstance which) { return (circumstances & which) != 0; };
    rule_inputs in = cruising();
    in.is_new_task = is(new_task);
    in.is_only_task = is(only_task);
    in.network_condition = is(bad_report) ? net_stat_bad : net_stat_no_trouble;
    in.network = {is(congested), is(terrible), is(at_limit), 2500};
    if (is(at_standstill)) in.speeds._curr_download_speed = 0;
    if (is(very_fast)) in.speeds._this_cycle_avg_down_speed = 2 * MiB;
    // With at_standstill as well, an unknown average prevents the recovery that a current speed of
    // 0 would bring.
    if (is(unmeasured)) in.speeds._this_cycle_avg_down_speed = unknown_speed;
    if (is(narrow_line)) in.speeds._global_down_speed_limit = 200 * KiB;
    return in;
}

TEST(dispatch_rules, later_rule_wins) {
    // Reaching the limit allows 0 pipes, but a new task gets its 15 back unless it is the only
    // one. The limit also outweighs a terrible network, so that nothing is closed. A search once
    // called pointless stays so: very_fast | new_task is back at 15 pipes and still has no search.
    const std::pair<u32, const char*> rows[] = {
        {narrow_line, "open 5"},
        {narrow_line | new_task, "open 10"},
        {unmeasured | at_standstill, "open 15"},
        {very_fast, "open 1, no search"},
        {very_fast | new_task, "open 15, no search"},
        {bad_report, "open 15, no search"},
        {at_limit, "open 0, no search"},
        {at_limit | at_standstill, "recover 0, no search"},
        {at_limit | terrible | bad_report, "open 0, no search"},
        {at_limit | new_task, "open 15, no search"},
        {at_limit | new_task | only_task, "open 0, no search"},
        {congested, "open 1, close slow of any kind, no search"},
        {congested | bad_report, "open 1, close to adapt of any kind, no search"},
        {congested | at_standstill, "recover 2, close slow of any kind, no search"},
        {terrible | bad_report, "open 0, close to relieve of any kind, no search"},
        {terrible | at_standstill, "recover 1, close to relieve of any kind, no search"},
        {terrible | new_task | only_task, "open 15, close to relieve of any kind, no search"},
    };
    for (const auto& [circumstances, orders] : rows) {
        ruled_task task;
        task.in = cruising_but(circumstances);
        EXPECT_EQ(told(task.pass()), orders) << "circumstances " << std::hex << circumstances;
    }
}

TEST(dispatch_rules, count_climbs_with_a_rising_speed_holds_with_a_falling_one_and_winds_down_with_a_steady_one) {
    ruled_task task;
    task.in.speeds._global_down_speed_limit = 500 * KiB; // up to 10 pipes, in steps of +0.8 and -0.5

    task.in._curr_down_speed_trend = download_speed_up;
    // The running count keeps its fraction and the order cuts it off: 5, 5.8, 6.6, 7.4, 8.2, 9.0,
    // 9.8, then the ceiling of 10. The steady passes go on with 9.5, 9.0, 8.5 and 8.0.
    EXPECT_THAT(task.counts(9), ElementsAre(5, 5, 6, 7, 8, 9, 9, 10, 10));
    task.in._curr_down_speed_trend = download_in_stable_level;
    EXPECT_THAT(task.counts(4), ElementsAre(9, 9, 8, 8));
    task.in._curr_down_speed_trend = download_slow_down;
    EXPECT_THAT(task.counts(3), ElementsAre(8, 8, 8));
    task.in._curr_down_speed_trend = download_in_stable_level;
    EXPECT_EQ(task.counts(30).back(), 1U);

    ruled_task latecomer;
    latecomer.in._curr_down_speed_trend = download_in_stable_level;
    EXPECT_THAT(latecomer.counts(2), ElementsAre(1, 1));
}

TEST(dispatch_rules, steady_speed_near_the_limit_or_on_a_bad_network_is_probed_ever_more_rarely) {
    for (const bool is_network_bad : {false, true}) {
        ruled_task task;
        task.in._curr_down_speed_trend = download_in_stable_level;
        // Both causes must give the same series. Nine tenths of 94'444 is 84'999.6, just under the
        // steady 85'000.
        if (is_network_bad)
            task.in.network_condition = net_stat_bad;
        else
            task.in.speeds._global_down_speed_limit = 94'444;

        // A fifth of the steady time passes a cycle's length after 9 s, and stops growing at 3 s.
        EXPECT_THAT(task.counts(6), testing::Each(1));
        // At 10'800 ms the wait is 2160 ms and 1800 have gone by since the last pipe, so none is
        // opened; one cycle later 3600 have. From 19'800 ms a fifth would exceed 3600, and without
        // the cap two cycles would no longer do.
        EXPECT_THAT(task.counts(8), ElementsAre(0, 1, 0, 1, 0, 1, 0, 1));

        // One falling pass ends the steady time. Otherwise the wait of 3 s would deny a pipe to
        // the next steady pass, 1800 ms after the last opening.
        task.in._curr_down_speed_trend = download_slow_down;
        task.pass();
        task.in._curr_down_speed_trend = download_in_stable_level;
        EXPECT_THAT(task.counts(3), testing::Each(1));
    }
}

TEST(dispatch_rules, very_fast_downloads_get_a_pipe_every_ten_seconds) {
    ruled_task task;
    task.in = cruising_but(very_fast);
    EXPECT_THAT(task.counts(7, 2000), ElementsAre(1, 0, 0, 0, 0, 1, 0));

    // Dropping just below 2 MiB also ends the wait, so the next fast pass gets a pipe 5800 ms
    // after the last one.
    --task.in.speeds._this_cycle_avg_down_speed;
    EXPECT_THAT(task.counts(1), ElementsAre(15));
    ++task.in.speeds._this_cycle_avg_down_speed;
    EXPECT_THAT(task.counts(2), ElementsAre(1, 0));
}

TEST(dispatch_rules, congestion_spaces_the_openings_by_the_global_interval) {
    ruled_task task;
    task.in = cruising_but(congested);
    task.in._curr_down_speed_trend = download_slow_down;
    EXPECT_THAT(task.counts(5), ElementsAre(1, 0, 1, 0, 1));

    task.in.network._global_congestion_detected = false;
    EXPECT_THAT(task.counts(1, 0), ElementsAre(1)); // it does not spring back
    task.in.network._global_congestion_detected = true;
    // Leaving congestion forgets the last opening: it was 1800 ms ago, short of the interval of
    // 2500, and a pipe is opened all the same.
    EXPECT_THAT(task.counts(2), ElementsAre(1, 0));
}

TEST(dispatch_rules, choosiness_and_the_reserve_last_until_the_bandwidth_rule_sets_them_again) {
    ruled_task task;
    task.in.is_hot_p2sp_task = true;
    task.in.speeds._curr_download_speed = 50'000;
    task.in.file_size = 512ULL * MiB;
    EXPECT_EQ(task.pass()._to_reserve_pipe_num, 6U);

    // Nothing is recovered at full speed, yet "fast only" still stands from the pass before.
    task.in.speeds._curr_download_speed = 100'000;
    task.in.file_size = 1024ULL * MiB;
    EXPECT_EQ(told(task.pass()), "open 15 fast only, close slow");

    task.in.speeds._curr_download_speed = 0;
    task.in.file_size = 0;
    const dispatch_parameters orders = task.pass();
    EXPECT_EQ(told(orders), "recover 30");
    EXPECT_EQ(orders._to_reserve_pipe_num, 7U);
}

} // namespace
} // namespace rangeherd
