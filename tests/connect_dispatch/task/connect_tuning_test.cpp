/*
 * Checks the numbers that steer a task's connecting: how stored values are loaded and bounded, and
 * what is worked out from them. The stored_tuning tests put values into a store that stands behind
 * stat_data and load a tuning from it. The connect_tuning tests leave the store alone and call the
 * calculations on the default tuning or on a changed copy. Their tables put inputs right on a
 * border and next to it, so a comparison that is off by one shows up as a failed row.
 */
#include "dispatcher/connect_dispatch/task/connect_tuning.h"
#include "dispatcher/core/services/setting.h"
#include "host/objects/value_store.h"

#include <gtest/gtest.h>

namespace rangeherd {
namespace {

using tuning = connect_tuning;

// Shared by the tests and therefore const; a test that needs another value changes a copy.
const tuning defaults = tuning::defaults();

class stored_tuning : public testing::Test {
protected:
    // stat_data gets a pointer to the fixture's own store. It is released in the destructor's
    // body, while the store still exists, since members are destroyed after that.
    stored_tuning() { stat_data::create_instance(&store); }
    ~stored_tuning() override { stat_data::release_instance(); }

    static tuning load() {
        // A new object for each call, so no field can keep a value from an earlier load.
        tuning loaded;
        loaded.load_stat_data("section");
        return loaded;
    }

    host::value_store store;
};

TEST_F(stored_tuning, each_key_has_its_default_bounds_and_unit) {
    const struct {
        const char* key;
        // A pointer to a member lets one loop check fields of any name: load().*row.field picks
        // the row's field out of a freshly loaded tuning.
        u32 tuning::*field;
        u32 unset, lowest, highest;
    } rows[] = {
        {"max_new_server_open_once_limit", &tuning::_new_server_open_once_limit, 3, 1, 100},
        {"bandwidth_division_small_middle", &tuning::_bandwidth_division_small_middle, 307200, 102400, 1024000},
        {"bandwidth_division_small_middle", &tuning::_bandwidth_division_middle_large, 1024000, 102400, 5120000},
        {"max_open_once_limit_large_bandwidth", &tuning::_max_open_once_limit_large_bandwidth, 15, 5, 500},
        {"max_open_once_limit_middle_bandwidth", &tuning::_max_open_once_limit_middle_bandwidth, 10, 5, 50},
        {"max_open_once_limit_small_bandwidth", &tuning::_max_open_once_limit_small_bandwidth, 5, 5, 50},
        {"default_open_pipe_count_on_task_start", &tuning::_default_open_pipe_count_on_task_start, 10, 5, 500},
        {"new_pipe_count_base_inc_delta_fast", &tuning::_new_pipe_count_base_inc_delta_fast, 8, 5, 20},
        {"new_pipe_count_base_inc_delta_slow", &tuning::_new_pipe_count_base_inc_delta_slow, 8, 5, 20},
        {"new_pipe_count_base_dec_delta_fast", &tuning::_new_pipe_count_base_dec_delta_fast, 5, 5, 20},
        {"new_pipe_count_base_dec_delta_slow", &tuning::_new_pipe_count_base_dec_delta_slow, 3, 5, 20},
        {"normal_pipe_reopen_interval", &tuning::_normal_pipe_reopen_interval, 180000, 10000, 60000},
        {"max_normal_pipe_reopen_interval", &tuning::_max_normal_pipe_reopen_interval, 300000, 10000, 300000},
        {"not_support_range_pipe_reopen_interval", &tuning::_not_support_range_pipe_reopen_interval, 300000, 10000,
         600000},
        {"max_fail_times_score", &tuning::_max_fail_times_score, 2000, 500, 10000},
        {"very_fast_down_speed", &tuning::_very_fast_down_speed, 2097152, 1048576, 1048576000},
        {"max_reserved_pipe_count_base", &tuning::_max_reserved_pipe_count_base, 15, 5, 100},
        {"accept_lowest_speed_lower_bound", &tuning::_accept_lowest_speed_lower_bound, 2048, 1024, 10240},
        {"accept_lowest_speed_upper_bound", &tuning::_accept_lowest_speed_upper_bound, 10240, 1024, 20480},
        {"strong_link_percent", &tuning::_strong_link_percent, 20, 0, 50},
        {"dead_link_percent", &tuning::_dead_link_percent, 80, 50, 100},
        {"max_open_once_on_server", &tuning::_max_open_once_on_server, 5, 1, 100},
        {"net_stat_recovery_mode_reserve_pipe_num", &tuning::_net_stat_recovery_mode_reserve_pipe_num, 1, 1, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // With nothing stored the default comes back as it is, even outside the bounds: 180000 for
        // normal_pipe_reopen_interval, whose stored values end at 60000.
        EXPECT_EQ(load().*row.field, row.unset);
        store.set("section", row.key, i64{0});
        EXPECT_EQ(load().*row.field, row.lowest);
        // Comes out at the upper bound, as 4294967295 would, and not at the lower one like 0.
        store.set("section", row.key, i64{-1});
        EXPECT_EQ(load().*row.field, row.highest);
        store.erase("section", row.key);
    }
}

// The stored 50 is within the 1 to 100 that loading allows, but above the caps of 10, 20 and 30
// used here, so each row shows its cap. The steps lie at ranks 20 and 80, and 255 falls back to
// the lowest cap. The value is stored after load(), so only the update can have read it.
TEST_F(stored_tuning, server_limit_is_read_again_within_narrower_bounds_and_grows_with_the_link_rank) {
    tuning loaded = load();
    store.set("section", "max_new_server_open_once_limit", i64{50});

    const std::pair<u8, u32> limit_by_rank[] = {{19, 10}, {20, 20}, {79, 20}, {80, 30}, {254, 30}, {255, 10}};
    for (const auto& [rank, limit] : limit_by_rank) {
        loaded.update_server_open_once_limit("section", rank);
        EXPECT_EQ(loaded._new_server_open_once_limit, limit) << "rank " << int{rank};
    }
}

TEST(connect_tuning, speed_limit_on_a_border_belongs_to_the_higher_tier) {
    tuning distinct = defaults;
    // Both inc deltas are 8 by default. With 6 for the slow one the rows can tell which was
    // picked: slow for the small tier, fast for the others.
    distinct._new_pipe_count_base_inc_delta_slow = 6;

    using tier = std::tuple<u32, u32, u32>; // the open-once limit and the two deltas
    const tier small{5, 6, 5}, middle{10, 8, 5}, large{15, 8, 3};
    const std::pair<u32, tier> rows[] = {
        {307199, small}, {307200, middle}, {1023999, middle}, {1024000, large}, {no_limit, large}};
    for (const auto& [limit, expected] : rows) {
        const auto [inc, dec] = distinct.get_new_pipe_count_deltas(limit);
        EXPECT_EQ(tier(distinct.get_open_once_limit(limit), inc, dec), expected) << limit;
    }
}

// The limit is 2000 divided by the number of resources, between 1 and the 15 passed in. 2000 / 133
// still gives 15, 2000 / 134 gives 14, and 2000 / 3000 would be 0 but is held at 1. No resources
// at all give the full 15.
TEST(connect_tuning, fail_limit_falls_with_the_number_of_resources_but_not_to_zero) {
    const std::pair<u32, u32> rows[] = {{0, 15}, {133, 15}, {134, 14}, {200, 10}, {1000, 2}, {1001, 1}, {3000, 1}};
    for (const auto& [resources, limit] : rows) EXPECT_EQ(defaults.get_fail_limit(resources, 15), limit) << resources;
}

TEST(connect_tuning, acceptable_speed_is_three_percent_of_the_tasks_within_bounds) {
    // Three percent of 102400 is 3072. An unknown speed counts like none and gets the lower bound.
    const std::pair<u32, u32> rows[] = {{unknown_speed, 2048}, {0, 2048}, {102400, 3072}, {4'000'000'000, 10240}};
    for (const auto& [task_speed, lowest] : rows)
        EXPECT_EQ(defaults.calc_accept_lowest_speed(task_speed)._accept_lowest_speed, lowest) << task_speed;

    // The upper bound now lies below the lower one of 2048, and the upper one wins.
    tuning crossed = defaults;
    crossed._accept_lowest_speed_upper_bound = 1024;
    EXPECT_EQ(crossed.calc_accept_lowest_speed(0)._accept_lowest_speed, 1024U);

    const acceptable_speeds acceptable = defaults.calc_accept_lowest_speed(102400);
    // Either figure is enough: the first from 3072 on, the second from twice that. An unknown
    // first figure fails even when the second would do.
    EXPECT_TRUE(acceptable.is_pipe_speed_acceptable(3072, 0));
    EXPECT_TRUE(acceptable.is_pipe_speed_acceptable(0, 6144));
    EXPECT_FALSE(acceptable.is_pipe_speed_acceptable(3071, 6143));
    EXPECT_FALSE(acceptable.is_pipe_speed_acceptable(unknown_speed, 6144));
}

// Normally 180 s plus 30 s for each reopening, up to 300 s, so five make 330 s and are cut. In
// recovery the step is 20 s from 0 on large bandwidth and 10 s from 10 s or 20 s on the others.
TEST(connect_tuning, idle_pipe_rests_longer_each_time_and_shorter_when_the_speed_must_recover) {
    const struct {
        u32 reopen_count, normally, on_large_bandwidth, on_middle, on_small;
    } rows[] = {
        {0, 180000, 0, 10000, 20000},
        {1, 210000, 20000, 20000, 30000},
        {3, 270000, 60000, 40000, 50000},
        {5, 300000, 100000, 60000, 70000},
        {0x80000000, 300000, 300000, 300000, 300000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reopen_count);
        EXPECT_EQ(defaults.reopen_interval(row.reopen_count), row.normally);
        EXPECT_EQ(defaults.reopen_interval_in_recover_mode(row.reopen_count, 1024000), row.on_large_bandwidth);
        EXPECT_EQ(defaults.reopen_interval_in_recover_mode(row.reopen_count, 307200), row.on_middle);
        EXPECT_EQ(defaults.reopen_interval_in_recover_mode(row.reopen_count, 307199), row.on_small);
    }
}

// The borders are 70, 50 and 30 percent of the 100000 in server_standing, then its 2048. An
// unknown speed counts as the best. A speed limit cuts further, 10 pipes to 6 or 3, but the
// slowest server still gets one.
TEST(connect_tuning, server_gets_fewer_pipes_the_slower_it_is_and_the_lower_the_speed_limit) {
    const struct {
        u32 speed, without_limit, on_upper_border, on_lower_border;
    } rows[] = {
        {unknown_speed, 10, 6, 3}, {70000, 10, 6, 3}, {69999, 8, 5, 2}, {50000, 8, 5, 2}, {49999, 6, 4, 2},
        {30000, 6, 4, 2},          {29999, 4, 2, 1},  {2048, 4, 2, 1},  {2047, 2, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        const server_standing server{row.speed, 100000, 2048};
        EXPECT_EQ(defaults.max_pipes_on_server(10, server, no_limit), row.without_limit);
        EXPECT_EQ(defaults.max_pipes_on_server(10, server, 1024000), row.on_upper_border);
        EXPECT_EQ(defaults.max_pipes_on_server(10, server, 307200), row.on_lower_border);
    }
}

TEST(connect_tuning, larger_files_keep_more_pipes) {
    // The last size is 2^52 bytes. Cut to 32 bits it would be 0 and count as the smallest file.
    const std::pair<u64, u32> rows[] = {{0, 5}, {511, 5}, {512, 6}, {1023, 6}, {1024, 7}, {2048, 8}, {1ULL << 32, 8}};
    for (const auto& [mebibytes, pipes] : rows) EXPECT_EQ(min_reserve_pipe_count(mebibytes * MiB), pipes) << mebibytes;
}

// Above 250 KiB of bandwidth the steps are fixed speeds, 500 and 250 KiB. Up to 250 KiB they are
// shares of the bandwidth: 200 of 250 is 80 percent and gives 60 s, 50 of 100 is half and gives
// 120 s. At 20 of 20 the longest time applies in spite of the full share.
TEST(connect_tuning, the_better_a_task_does_the_less_choking_it_bears) {
    const struct {
        u32 speed_kib, bandwidth_kib, seconds;
    } rows[] = {
        {500, 300, 60}, {499, 300, 120}, {250, 251, 120}, {249, 251, 180}, {200, 250, 60},
        {79, 100, 120}, {50, 100, 120},  {49, 100, 180},  {21, 21, 60},    {20, 20, 180},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(max_choke_time(row.speed_kib * KiB, row.bandwidth_kib * KiB), row.seconds * 1000)
            << row.speed_kib << " of " << row.bandwidth_kib;
    }
    // A task without a figure gets the longest time, not the shortest that so large a number would
    // earn.
    EXPECT_EQ(max_choke_time(unknown_speed, MiB), 180000U);
}

} // namespace
} // namespace rangeherd
