#include "dispatcher/core/base/last_tick_wrapper.h"
#include "dispatcher/core/base/speed_calculator.h"
#include "dispatcher/core/base/speed_window.h"
#include "host/objects/timer_service.h"

#include <gtest/gtest.h>

namespace rangeherd::test {
namespace {

constexpr u32 start_ticks[] = {0, 12'345, all_ones - 7000};

// Measured from its start, and read as the pipe wrapper reads it: rolled forward to now, each time bytes arrive.
TEST(speed_window, reads_a_steady_stream_within_two_percent_at_every_reading) {
    for (const u32 start : start_ticks) {
        for (u32 gap = 10; gap <= 500; ++gap) {
            host::timer_service clock(start);
            speed_window window(5);
            window.add_bytes_now(0, true);
            u32 lowest = all_ones;
            u32 highest = 0;
            for (u32 time = 0; time < 20'000; time += gap) {
                clock.advance(gap);
                window.add_bytes_now(u64{gap} * 100, false);
                window.roll_forward();
                if (!window.is_full()) continue;
                lowest = std::min(lowest, window.get_speed());
                highest = std::max(highest, window.get_speed());
            }
            EXPECT_GE(lowest, 98'000U) << "gap " << gap << ", start " << start;
            EXPECT_LE(highest, 102'000U) << "gap " << gap << ", start " << start;
        }
    }
}

TEST(speed_window, counts_silence_once_however_often_it_is_asked) {
    host::timer_service clock(1000);
    speed_window window(5);
    EXPECT_EQ(window.get_speed(), unknown_speed);

    window.add_bytes_now(0, true);
    clock.advance(50);
    window.add_bytes_now(3000, false);
    clock.advance(200);
    for (int i = 0; i < 10; ++i) window.roll_forward();
    EXPECT_EQ(window.get_speed(), 10'000U);
    EXPECT_FALSE(window.is_full());

    clock.advance(1'000'000'000);
    window.roll_forward();
    EXPECT_TRUE(window.is_full());
    EXPECT_EQ(window.get_speed(), 0U);
}

TEST(speed_window, leaves_out_the_time_in_which_nobody_measured) {
    speed_window window(5);
    window.add_bytes(1000, 0, true);
    window.add_bytes(1000, 0, true); // joins the first sample
    window.add_bytes(1000, 60'000, true);
    EXPECT_EQ(window.get_speed(), 15'000U);
}

TEST(speed_calculator, grows_and_then_slides_at_any_tick_count) {
    for (const u32 start : start_ticks) {
        SCOPED_TRACE(start);
        host::timer_service clock(start);
        speed_calculator meter(5, 1000);
        meter.add_bytes(1000);
        EXPECT_EQ(meter.speed_value(), 1000U);
        clock.advance(4000);
        EXPECT_EQ(meter.speed_value(), 200U);

        for (int second = 0; second < 20; ++second) {
            clock.advance(1000);
            meter.add_bytes(7000);
        }
        EXPECT_EQ(meter.speed_value(), 7000U);
        clock.advance(5000);
        EXPECT_EQ(meter.speed_value(), 0U);
    }
}

TEST(speed_calculator, has_at_least_one_slot) {
    const host::timer_service clock(0);
    speed_calculator meter(0, 1000);
    meter.add_bytes(500);
    EXPECT_EQ(meter.speed_value(), 500U);
}

TEST(last_tick_wrapper, is_open_at_first_and_from_the_interval_until_restarted) {
    host::timer_service clock(all_ones - 500);
    last_tick_wrapper gate(1800);
    EXPECT_TRUE(gate.is_cycle_arrive());
    clock.advance(1799);
    EXPECT_FALSE(gate.is_cycle_arrive());
    clock.advance(1);
    EXPECT_TRUE(gate.is_cycle_arrive());
    EXPECT_TRUE(gate.is_cycle_arrive());
    gate.reset_tick();
    EXPECT_FALSE(gate.is_cycle_arrive());
}

} // namespace
} // namespace rangeherd::test
