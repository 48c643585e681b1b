/*
 * Checks when a pipe asks for more work and how large its minimum length becomes. Each test sets
 * up speed, bytes received or reputation, runs one cycle and reads the result from the pipe. Many
 * expected lengths are whole units of 16 KiB, so they differ a little from speed times seconds.
 */
#include "tests/range_dispatch/p2p/p2p_test.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using p2p_needs = p2p_test;

// With a length of 300,000, a peer stops asking at 400,000 bytes held and a server at 75,000. A
// server also stops at four ranges, however short, and one without keep-alive asks only when it
// holds nothing.
TEST_F(p2p_needs, a_pipe_asks_for_more_below_a_threshold_of_its_kind) {
    const struct {
        i32 kind;
        bool keep_alive;
        const char* held;
        bool needs_more;
    } cases[] = {
        {bt, true, "0-399999", true},   {bt, true, "0-400000", false},     {http, true, "0-74999", true},
        {http, true, "0-75000", false}, {http, true, "0-1 2-3 4-5", true}, {http, true, "0-1 2-3 4-5 6-7", false},
        {http, false, "", true},        {http, false, "0-1", false},
    };
    for (const auto& c : cases) {
        begin({.size = 10 * MiB, .block_size = MiB});
        host::pipe& pipe = add(c.kind, 300'000, "0-end", c.held);
        pipe.keep_alive = c.keep_alive;
        dispatch();
        EXPECT_EQ(pipe.changes != 0, c.needs_more) << c.kind << " with " << c.held;
    }
}

// The time's worth of bytes goes up to the next unit, even from an exact multiple: 40,960 for 4 s
// is 163,840, ten units of 16 KiB, and gives eleven, 180,224. The accelerated CDN counts 6 s in
// units of 32 KiB: 300,000 becomes ten units, 327,680.
TEST_F(p2p_needs, the_minimum_length_of_a_measured_pipe_is_some_seconds_of_work) {
    const struct {
        const char* name;
        i32 kind;
        bool is_seed;
        u32 speed;
        u32 length;
    } cases[] = {
        {"server: 4 s", http, false, 100'000, 409'600},
        {"server at its cap", http, false, 2'000'000, 5 * MiB},
        {"plain peer: 6 s", host::kinds::peer, false, 50'000, 311'296},
        {"plain peer at its cap", host::kinds::peer, false, 100'000, 512 * KiB},
        {"seed: 4 s", host::kinds::peer, true, 50'000, 212'992},
        {"BitTorrent peer: 4 s, and above an exact multiple", bt, false, 40'960, 180'224},
        {"accelerated CDN: in double units", accelerated_cdn, false, 50'000, 327'680},
        {"accelerated CDN at its cap", accelerated_cdn, false, 500'000, MiB},
    };
    for (const auto& c : cases) {
        begin({.size = 100 * MiB, .block_size = MiB});
        host::pipe& pipe = add(c.kind, 16 * KiB);
        pipe.seed = c.is_seed;
        pipe.speaks = host::protocol::p2p;
        measure({{&pipe, c.speed}});
        dispatch();
        EXPECT_EQ(pipe.min_expected_length, c.length) << c.name;
    }
}

TEST_F(p2p_needs, a_measured_server_gets_its_share_of_what_is_left) {
    host::task& task = begin({.size = 25'000'000, .block_size = MiB});
    host::pipe& pipe = server(16 * KiB);
    measure({{&pipe, 200'000}});
    for (u64 done = 0; done <= 15'000'000; done += 500'000) {
        // Half a megabyte disappears from the needed ranges each second, which brings the task's
        // speed to about 500,000.
        engine.advance(1000);
        task.needed.remove({0, done});
        frame->refresh(false);
    }
    const u32 task_speed = frame->speed_meter.get_speed();
    ASSERT_NEAR(task_speed, 500'000, 100'000);
    dispatch();
    // At exactly 500,000 the remaining 10,000,000 bytes take 20 s, so the server's share is
    // 4,000,000. The division must come first, as the product of the two large numbers does not
    // fit in 32 bits.
    EXPECT_EQ(pipe.min_expected_length, 10'000'000 / task_speed * 200'000);
}

// Averages are rounded down to 16 KiB: 1,500,000 bytes in 3 s make 5,000,000 for ten seconds,
// hence 4,997,120. At 5000 bytes a second the result is 49,152, below the old length, and it is
// accepted only once the trial has lasted more than 3000 ms. Reputation counts from a usable score
// of 6.
TEST_F(p2p_needs, an_unmeasured_server_is_judged_by_its_average_or_its_reputation) {
    constexpr u32 before = 100'000;
    const struct {
        const char* name;
        u64 received;
        u32 after_ms;
        u32 experience;
        u32 usable_score;
        u32 length;
    } cases[] = {
        {"ten seconds of its average", 1'500'000, 3000, unknown_speed, 10, 4'997'120},
        {"a short trial does not lower it", 15'000, 3000, unknown_speed, 10, before},
        {"a longer one does", 15'005, 3001, unknown_speed, 10, 49'152},
        {"good reputation", 0, 0, 1'000'000, 6, 409'600},
        {"unreliable server", 0, 0, 1'000'000, 5, before},
        {"no reputation", 0, 0, unknown_speed, 10, before},
    };
    for (const auto& c : cases) {
        host::resource& source = begin({.size = 100 * MiB, .block_size = MiB}).add_resource(http);
        source.experience_speed = c.experience;
        // These values are set before the pipe is connected, so that it starts out with them.
        source.usable_score = c.usable_score;
        source.new_pipes.min_expected_length = before;
        host::pipe& pipe = frame->connect_pipe(source);
        engine.advance(c.after_ms);
        if (c.received != 0) pipe.receive({0, c.received});
        dispatch();
        EXPECT_EQ(pipe.min_expected_length, c.length) << c.name;
    }
}

TEST_F(p2p_needs, a_pipe_that_reports_lengths_of_zero_still_gets_work) {
    for (const i32 kind : {http, bt}) {
        begin({.size = MiB, .block_size = MiB});
        host::pipe& pipe = add(kind, 0);
        dispatch();
        // Contains, not equals: 16 KiB is the least a pipe must get, and more is fine.
        EXPECT_TRUE(pipe.assigned.contains({0, 16 * KiB})) << kind;
    }
}

} // namespace
} // namespace rangeherd::test
