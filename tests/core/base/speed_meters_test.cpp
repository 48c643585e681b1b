#include "dispatcher/core/base/last_tick_wrapper.h"
#include "dispatcher/core/base/speed_calculator.h"
#include "dispatcher/core/base/speed_window.h"
#include "host/objects/timer_service.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace rangeherd::test {
namespace {

constexpr u32 start_ticks[] = {0, 12'345, all_ones - 7000};

// Each reading as the pipe wrapper takes it: rolled forward to now, each time bytes arrive. Whole events, and a
// newest sample that counts in full while it fills, leave a full window off by at most one event and one sample.
TEST(speed_window, reads_a_steady_stream_within_one_event_of_its_rate) {
    for (const u32 start : start_ticks) {
        for (u32 gap = 10; gap <= 500; ++gap) {
            host::timer_service clock(start);
            speed_window window(5);
            const u64 event_bytes = u64{gap} * 100;
            const u32 resolution = (gap + 100) * 20; // an event's and a sample's bytes over the window's 5 s
            for (u32 time = 0; time < 20'000; time += gap) {
                clock.advance(gap);
                window.add_bytes_now(event_bytes, false);
                window.roll_forward();
                if (!window.is_full()) continue;
                EXPECT_GE(window.get_speed(), 100'000 - resolution) << "gap " << gap << ", start " << start;
                EXPECT_LE(window.get_speed(), 100'000 + resolution) << "gap " << gap << ", start " << start;
            }
        }
    }
}

// The newest sample holds 3000 bytes, from data, at T; then each step comes in turn. A step without bytes rolls
// the window forward.
TEST(speed_window, puts_each_event_whole_into_one_sample_and_counts_each_step_of_silence_once) {
    struct step {
        u32 after_ms;
        std::optional<u64> bytes;
        bool no_gap_fill = false;
    };
    const struct {
        const char* name;
        std::vector<step> steps;
        u32 speed;
    } rows[] = {
        {"filled, within a step: joins the newest", {{99, 3000}}, 60'000},
        {"filled, one step: one sample", {{100, 3000}}, 30'000},
        {"filled, two and a half steps: two samples", {{250, 3000}}, 20'000},
        {"unfilled, one step: joins the newest", {{100, 3000, true}}, 60'000},
        {"unfilled, past a step: one new sample", {{101, 3000, true}}, 30'000},
        {"unfilled, long after: one new sample", {{250, 3000, true}}, 30'000},
        {"rolled within a step: nothing", {{99, {}}}, 30'000},
        {"rolled two and a half steps: two zero samples", {{250, {}}}, 10'000},
        {"rolled twice at once: the silence once", {{250, {}}, {250, {}}}, 10'000},
    };
    for (const u32 start : start_ticks) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << ", start " << start);
            host::timer_service clock(start);
            speed_window window(5);
            window.add_bytes_now(3000, false);
            u32 elapsed = 0;
            for (const step& next : row.steps) {
                clock.advance(next.after_ms - elapsed);
                elapsed = next.after_ms;
                if (next.bytes)
                    window.add_bytes_now(*next.bytes, next.no_gap_fill);
                else
                    window.roll_forward();
            }
            EXPECT_EQ(window.get_speed(), row.speed);
        }
    }
}

TEST(speed_window, counts_silence_once_however_often_it_is_asked) {
    host::timer_service clock(1000);
    speed_window window(5);
    EXPECT_EQ(window.get_speed(), unknown_speed);

    window.add_bytes_now(3000, false);
    clock.advance(250);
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
    window.add_bytes(1000, 100, true); // joins the first sample
    window.add_bytes(1000, 60'000, true);
    EXPECT_EQ(window.get_speed(), 15'000U);
}

// A window of 5 s holds 50 samples; a pipe's speed is read only once it holds them all.
TEST(speed_window, is_full_at_its_fiftieth_sample_and_then_drops_the_oldest) {
    speed_window window(5);
    auto write_sample = [&, tick = u32{0}](u64 bytes) mutable {
        window.add_bytes(bytes, tick, true);
        tick += 200;
    };
    write_sample(100'000);
    for (int i = 1; i < 49; ++i) write_sample(1000);
    EXPECT_FALSE(window.is_full());

    write_sample(1000);
    EXPECT_TRUE(window.is_full());
    EXPECT_EQ(window.get_speed(), 29'800U); // (100 000 + 49 x 1000) B over 5 s

    write_sample(1000);
    EXPECT_TRUE(window.is_full());
    EXPECT_EQ(window.get_speed(), 10'000U);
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
