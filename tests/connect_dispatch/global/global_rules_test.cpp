// The global dispatcher's arithmetic.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace rangeherd {
namespace {

TEST(early_tick, waits_for_a_short_gap_and_for_nineteen_times_the_last_cost) {
    constexpr u32 interval = 2000;
    const struct {
        u32 last_cost, first_admitted;
    } cases[] = {{0, 101}, {2, 101}, {10, 190}, {200, interval}, {50'000'000, interval}};

    for (const auto& [cost, first_admitted] : cases) {
        EXPECT_TRUE(is_too_soon_for_a_tick(first_admitted - 1, cost, interval)) << cost;
        EXPECT_FALSE(is_too_soon_for_a_tick(first_admitted, cost, interval)) << cost;
    }
}

TEST(connection_budgets, share_the_room_or_the_excess_among_the_tasks) {
    constexpr pipe_budget unset{};
    const struct {
        const char* name;
        connection_usage usage; // {pipes, tasks} of UDT and of TCP, then the tasks with waiting UDT pipes
        u32 udt_limit, tcp_limit;
        pipe_budget open_udt, close_udt, close_tcp; // {total, each task}
    } cases[] = {
        {"room", {{4, 1}, {20, 1}, 3}, 10, no_limit, {6, 2}, unset, {0, 0}},
        {"less room than tasks", {{4, 1}, {}, 8}, 10, no_limit, {6, 1}, unset, {0, 0}},
        {"room that nobody wants", {{4, 1}, {}, 0}, 10, no_limit, {6, no_limit}, unset, {0, 0}},
        {"at both limits", {{10, 2}, {5, 1}, 3}, 10, 5, {0, 0}, {0, 0}, {0, 0}},
        {"above both limits", {{15, 2}, {7, 4}, 3}, 10, 5, {0, 0}, {5, 2}, {2, 1}},
        {"a TCP limit alone", {{15, 2}, {20, 1}, 3}, no_limit, 5, unset, unset, unset},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        const connection_budgets budgets = budgets_for(expected.usage, expected.udt_limit, expected.tcp_limit);
        EXPECT_EQ(budgets.open_udt, expected.open_udt);
        EXPECT_EQ(budgets.close_udt, expected.close_udt);
        EXPECT_EQ(budgets.close_tcp, expected.close_tcp);
    }
}

TEST(net_stat_series, weighs_the_latest_ten_levels_by_their_age) {
    const struct {
        std::string_view levels; // oldest first
        u32 score;
        bool congested, terrible;
        u32 open_pipe_interval;
    } cases[] = {
        {"111", 27, false, false, 1500}, {"1000000102", 29, false, false, 1500}, {"1000000012", 30, true, false, 1500},
        {"222", 54, true, false, 1500},  {"100222", 59, true, false, 2000},      {"10222", 60, false, true, 2000},
        {"2222", 68, false, true, 2000}, {"23", 18, false, false, 500},          {"20000000000", 0, false, false, 0},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.levels);
        net_stat_series series;
        for (const char level : expected.levels) series.push(static_cast<u32>(level - '0'));

        EXPECT_EQ(series.bad_score(), expected.score);
        EXPECT_EQ(series.verdict().congestion_detected, expected.congested);
        EXPECT_EQ(series.verdict().network_state_terrible, expected.terrible);
        EXPECT_EQ(series.verdict().open_pipe_interval, expected.open_pipe_interval);
    }
}

TEST(download_speed_trend, needs_a_change_of_some_size_and_share_or_a_large_one) {
    const struct {
        u32 last_cycle, this_cycle;
        download_speed_trend trend;
    } cases[] = {
        {200 * KiB, 230 * KiB, download_speed_up},
        {200 * KiB, 230 * KiB - 1, download_in_stable_level},
        {200 * KiB, 170 * KiB + 1, download_in_stable_level},
        {200 * KiB, 170 * KiB, download_slow_down},
        {10 * KiB, 25 * KiB, download_speed_up},
        {10 * KiB, 25 * KiB - 1, download_in_stable_level},
        {800 * KiB, 850 * KiB, download_speed_up},
        {800 * KiB, 750 * KiB, download_slow_down},
        {800 * KiB, 750 * KiB + 1, download_in_stable_level},
        {5 * KiB, 0, download_slow_down},
        {0, 100 * KiB, download_speed_trend_unkowned},
        {0, 0, download_speed_trend_unkowned},
        {unknown_speed, 0, download_speed_trend_unkowned},
        {100 * KiB, unknown_speed, download_speed_trend_unkowned},
    };
    for (const auto& [last_cycle, this_cycle, trend] : cases)
        EXPECT_EQ(speed_trend_between(last_cycle, this_cycle), trend) << last_cycle << " to " << this_cycle;
}

TEST(mutex, may_be_taken_again_by_its_holder) {
    static mutex shared; // outlives a thread that would wait on itself for ever
    std::promise<void> taken_twice;
    std::future<void> done = taken_twice.get_future();
    std::thread([&taken_twice] {
        const mutex_guard outer(shared);
        const mutex_guard inner(shared);
        taken_twice.set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the holder waits on itself";
}

} // namespace
} // namespace rangeherd
