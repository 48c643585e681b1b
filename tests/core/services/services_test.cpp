#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/core/services/timeout_handler.h"
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

using services = plugin_test;

TEST_F(services, a_read_gives_the_low_word_or_the_default) {
    engine.settings.set("s", "wide", (i64{1} << 32) + 5);
    engine.settings.set("s", "two", i64{2});
    engine.settings.set("s", "text", std::string("stored"));
    start();

    EXPECT_EQ(setting::get_int("s", "wide", 7), 5U);
    EXPECT_EQ(setting::get_int("s", "none", 7), 7U);
    EXPECT_FALSE(setting::get_bool("s", "two", true));
    EXPECT_TRUE(setting::get_bool("s", "none", true));
    EXPECT_EQ(setting::get_string("s", "text", "default"), "stored");
    EXPECT_EQ(setting::get_string("s", "none", "default"), "default");
}

TEST_F(services, only_a_value_that_was_read_is_clamped) {
    start();
    EXPECT_EQ(stat_data::get_int_clamped("s", "k", 500, 5, 50), 500U);
    for (const auto& [stored, read] : {std::pair{3, 5U}, {20, 20U}, {100, 50U}, {-1, 50U}}) {
        stat_data::set_int("s", "k", stored);
        EXPECT_EQ(engine.statistics.integer("s", "k"), stored);
        EXPECT_EQ(stat_data::get_int_clamped("s", "k", 500, 5, 50), read);
    }
}

TEST_F(services, the_dispatch_settings_are_converted_and_loaded_once_for_each_init) {
    engine.settings.set("dispatch_config", "dispatch_period", i64{3});
    engine.settings.set("dispatch_config", "small_file_size", i64{-1});
    start();
    engine.settings.set("dispatch_config", "dispatch_period", i64{4});

    EXPECT_EQ(dispatch_config::get_instance()._dispatch_period, 3000U);
    EXPECT_EQ(dispatch_config::get_instance()._small_file_size, ~u64{0});
    EXPECT_EQ(dispatch_config::get_instance()._max_bandwidth, 536870912U);
    stop();
    start();
    EXPECT_EQ(dispatch_config::get_instance()._dispatch_period, 4000U);
}

// The three windows that a stored -1 once made 2^32 slots long.
TEST_F(services, a_sample_count_outside_its_range_gives_the_default_and_one_warning) {
    using config = dispatch_config;
    constexpr i64 huge = i64{1} << 31;
    const struct {
        const char* key;
        u32 config::*field;
        i64 stored;
        u32 read;
    } cases[] = {
        {"peer_speed_calc_sample_count", &config::_peer_speed_calc_sample_count, -1, 10},
        {"peer_speed_calc_sample_count", &config::_peer_speed_calc_sample_count, 0, 10},
        {"peer_speed_calc_sample_count", &config::_peer_speed_calc_sample_count, 61, 10},
        {"peer_speed_calc_sample_count", &config::_peer_speed_calc_sample_count, 1, 1},
        {"peer_speed_calc_sample_count", &config::_peer_speed_calc_sample_count, 60, 60},
        {"down_speed_calc_sample_count", &config::_down_speed_calc_sample_count, -1, 5},
        {"down_speed_calc_sample_count", &config::_down_speed_calc_sample_count, huge, 5},
        {"down_speed_calc_sample_count", &config::_down_speed_calc_sample_count, 3600, 3600},
        {"_avg_down_speed_calc_sample_count", &config::_avg_down_speed_calc_sample_count, -1, 30},
        {"_avg_down_speed_calc_sample_count", &config::_avg_down_speed_calc_sample_count, 0, 30},
        {"_avg_down_speed_calc_sample_count", &config::_avg_down_speed_calc_sample_count, 3601, 30},
        {"_avg_down_speed_calc_sample_count", &config::_avg_down_speed_calc_sample_count, 7, 7},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.key) + " = " + std::to_string(each.stored));
        engine.settings.set("dispatch_config", each.key, each.stored);
        const log_capture warnings(log_level::warn);
        start();
        EXPECT_EQ(dispatch_config::get_instance().*each.field, each.read);
        EXPECT_EQ(warnings.count(each.key), each.read == each.stored ? 0U : 1U);
        stop();
        engine.settings.erase("dispatch_config", each.key);
    }
}

TEST_F(services, a_key_read_again_warns_only_once_for_each_init) {
    engine.settings.set("normal_dispatcher", "min_divide_len", i64{-1});
    const log_capture warnings(log_level::warn);
    const value_range length{1, 1024 * 1024};
    start();
    // One key, read twice with two defaults, as two fields of one table may be.
    EXPECT_EQ(setting::get_int_within("normal_dispatcher", "min_divide_len", 32 * 1024, length), 32U * 1024);
    EXPECT_EQ(setting::get_int_within("normal_dispatcher", "min_divide_len", 8 * 1024, length), 8U * 1024);
    EXPECT_EQ(warnings.count("min_divide_len"), 1U);
    stop();
    start();
    setting::get_int_within("normal_dispatcher", "min_divide_len", 32 * 1024, length);
    EXPECT_EQ(warnings.count("min_divide_len"), 2U);
}

TEST_F(services, windows_of_no_limit_leave_a_task_downloading) {
    for (const char* key :
         {"peer_speed_calc_sample_count", "down_speed_calc_sample_count", "_avg_down_speed_calc_sample_count"})
        engine.settings.set("dispatch_config", key, i64{-1});
    start();
    download& one = add_download(4 * MiB);
    one.add(host::kinds::peer);
    one.add(host::kinds::http);
    engine.advance(10'000);
    EXPECT_FALSE(engine.pipes.all().empty());
}

TEST_F(services, a_sink_that_outlives_its_handler_does_nothing) {
    struct counter final : timeout_handler {
        explicit counter(int& its_calls) : calls(its_calls) { set_timer(7, 100, timer_mode::once); }
        void handle_timeout(u32 timer_type) override { calls += timer_type == 7; }
        int& calls;
    };
    start();
    int calls = 0;
    const counter stays(calls);
    std::make_unique<counter>(calls).reset();

    engine.advance(100);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace rangeherd::test
