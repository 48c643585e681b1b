/*
 * Checks when a pipe goes on reading from its expected position instead of being given work from
 * the start of the file. Most of the tests leave a small needed block before the position, so the
 * assignment shows which way the choice went: that block means the pipe did not read on. The
 * position is set on the pipe after the task is begun and before the cycle runs.
 */
#include "tests/range_dispatch/p2p/p2p_test.h"

namespace rangeherd::test {
namespace {

// The needed block 0-100 comes first in file order, so a pipe that does not read on is given that.
class p2p_expect_pos : public p2p_test {
protected:
    static constexpr const char* elsewhere = "0-100";

    host::task& begin_with_gap(bool overlap = true) {
        host::task& task = begin({.size = 100'000, .block_size = 10'000, .overlap = overlap});
        task.needed = ranges("0-100 50000-100000");
        return task;
    }

    host::pipe& reader_at(u64 pos) {
        host::pipe& pipe = server(1000);
        pipe.expected_pos = pos;
        return pipe;
    }
};

// At 5000 bytes a second, the gap from 45,000 to 50,000 takes one second and is accepted; from
// 44,999 it is 5001 bytes and is not. The work of an accepted gap begins at the position, so the
// bytes read through are part of the assignment.
TEST_F(p2p_expect_pos, a_server_reads_through_as_much_as_a_new_connection_would_cost) {
    const struct {
        const char* name;
        u64 pos;
        u32 speed;
        bool overlap;
        const char* work;
    } cases[] = {
        {"a second's worth", 45'000, 5000, true, "45000-60000"},
        {"a byte more", 44'999, 5000, true, elsewhere},
        {"no gap without overlap permission", 49'999, 5000, false, elsewhere},
        {"but the next block", 50'000, 5000, false, "50000-60000"},
        {"no gap at an unknown speed", 49'999, unknown_speed, true, elsewhere},
        {"but the next block", 50'000, unknown_speed, true, "50000-60000"},
        {"behind the file", 100'001, 5000, true, elsewhere},
    };
    for (const auto& c : cases) {
        begin_with_gap(c.overlap);
        host::pipe& reader = reader_at(c.pos);
        // Measuring would make the speed known, so the rows with an unknown speed must skip it.
        if (is_known(c.speed)) measure({{&reader, c.speed}});
        dispatch();
        EXPECT_EQ(work_of(reader), c.work) << c.name;
    }
}

TEST_F(p2p_expect_pos, it_stops_at_an_error_block_and_at_one_that_more_peers_hold) {
    host::task& task = begin_with_gap();
    task.spoil(one_range("50000-60000"));
    // With every pipe refused as corrector, the block cannot reach the reader as a repair either.
    task.can_correct = [](range, const host::pipe&) { return false; };
    host::pipe& before_error = reader_at(50'000);
    dispatch();
    EXPECT_EQ(work_of(before_error), elsewhere);

    // A peer on 50000-60000 gives that block two holders while the rest has one, so the reader
    // leaves it. A peer on the block after it lets the reader have the first and stops it at
    // 60,000.
    for (const auto& [peer_holds, work] : {std::pair{"50000-60000", "9900-10000"}, {"60000-70000", "50000-60000"}}) {
        begin({.size = 100'000, .block_size = 10'000}).needed = ranges("9900-10000 50000-100000");
        host::pipe& reader = reader_at(50'000);
        peer(100, peer_holds);
        dispatch();
        EXPECT_EQ(work_of(reader), work);
    }
}

// The needed block before the position ends there, so the error range has a border at the position.
TEST_F(p2p_expect_pos, an_error_block_that_begins_at_the_position_stops_it_though_its_bytes_are_there) {
    host::task& task = begin({.size = 100'000, .block_size = 10'000});
    task.needed = ranges("5000-6000 50000-100000");
    // Set directly, so the needed ranges stay as assigned above and 10000-11000 is bad without
    // being needed.
    task.errors = {range::between(9000, 11'000)};
    task.can_correct = [](range, const host::pipe&) { return false; };
    host::pipe& reader = reader_at(10'000);
    // The gap of 40,000 bytes is just one second at this speed, so only the error range can stop
    // the reader.
    measure({{&reader, 40'000}}); // fast enough to read through to 50000
    dispatch();
    EXPECT_EQ(work_of(reader), "5000-6000");
}

TEST_F(p2p_expect_pos, a_pipe_of_unknown_connect_time_is_left_to_the_later_stages) {
    host::resource& source = begin_with_gap().add_resource(host::kinds::http);
    frame->insert(source);
    // The pipe is handed over by its resource and not opened through the frame, which leaves its
    // connect time unknown.
    host::pipe& adopted = source.accept_pipe();
    frame->wrappers.insert_outter_pipe(&adopted, true);
    adopted.expected_pos = 50'000;
    // The test means nothing without this: a pipe whose connect time is known is given 50000-60000
    // from this position even at an unknown speed.
    ASSERT_FALSE(is_known(frame->wrapper_of(adopted)->get_connect_time()));
    dispatch();
    EXPECT_EQ(work_of(adopted), elsewhere);
}

// Only a slower holder gives way. A peer loses just the contested block and keeps 70000-100000,
// and one that is already fetching part of the block keeps it alongside the reader. A server loses
// everything and is then dealt new work in the same cycle.
TEST_F(p2p_expect_pos, it_displaces_slower_pipes_which_then_look_for_other_work) {
    const struct {
        const char* name;
        i32 kind;
        u32 speed;
        const char* fetching;
        const char* holder_after;
        const char* reader_after;
    } cases[] = {
        {"as fast: stays", host::kinds::bt, 5000, "", "50000-60000 70000-100000", elsewhere},
        {"peer loses the block", host::kinds::bt, 1000, "", "70000-100000", "50000-60000"},
        {"peer in mid-request shares it", host::kinds::bt, 1000, "50000-50100", "50000-60000 70000-100000",
         "50000-60000"},
        {"server starts afresh", host::kinds::http, 1000, "", elsewhere, "50000-60000"},
    };
    for (const auto& c : cases) {
        begin_with_gap();
        host::pipe& holder = add(c.kind, 1000, "0-end", "50000-60000 70000-100000");
        holder.fetching = ranges(c.fetching);
        host::pipe& reader = reader_at(50'000);
        measure({{&holder, c.speed}, {&reader, 5000}});
        dispatch();
        EXPECT_EQ(work_of(holder), c.holder_after) << c.name;
        EXPECT_EQ(work_of(reader), c.reader_after) << c.name;
    }
}

// Only the blocks of its first range are freed at once; its other range stays listed until the next cycle's map.
TEST_F(p2p_expect_pos, a_displaced_server_frees_its_first_range_at_once_and_the_others_in_the_next_cycle) {
    begin_with_gap().needed = ranges("50000-60000 70000-80000 90000-90100");
    host::pipe& holder = server(1000, "0-end", "50000-60000 70000-80000");
    host::pipe& reader = reader_at(50'000);
    // The peer asks for 10,000 bytes, so ending the first cycle with only 100 shows that
    // 70000-80000 was not yet free.
    host::pipe& taker = peer(10'000);
    measure({{&holder, 1000}, {&reader, 5000}});
    dispatch();
    EXPECT_EQ(work_of(reader), "50000-60000");
    EXPECT_EQ(work_of(holder), "");
    EXPECT_EQ(work_of(taker), "90000-90100");

    // The refreshed map shows 70000-80000 as free, and the two pipes split it at 75,000.
    dispatch();
    EXPECT_EQ(work_of(holder), "70000-75000");
    EXPECT_EQ(work_of(taker), "75000-80000 90000-90100");
}

} // namespace
} // namespace rangeherd::test
