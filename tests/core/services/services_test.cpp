#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/core/services/timeout_handler.h"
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
