/*
 * Checks that work held only by pipes that deliver nothing passes to an idle pipe after 30
 * seconds, and that any byte received in that time keeps it where it is. The tests move the
 * engine's clock by hand and run cycles in between, since a change of hands shows only after a
 * cycle.
 */
#include "tests/range_dispatch/p2p/p2p_test.h"

#include <array>

namespace rangeherd::test {
namespace {

using p2p_relief = p2p_test;

TEST_F(p2p_relief, an_idle_pipe_gets_the_work_of_a_peer_that_never_sent_a_byte) {
    const struct {
        const char* name;
        u64 size;
        bool overlap;
        bool is_bad_block;
        const char* work;
    } cases[] = {
        {"shared with overlap", 100'000, true, false, "1000-2000"},
        {"taken away without", 100'000, false, false, "1000-2000"},
        {"a repair without", 10'000, false, true, "1000-2000"},
        {"a file of unknown size", 0, false, false, "0-end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::task& task = begin({.size = c.size, .overlap = c.overlap});
        task.needed = ranges(c.work);
        if (c.is_bad_block) task.spoil(one_range(c.work));
        host::pipe& silent = peer(1000);
        dispatch();
        ASSERT_EQ(work_of(silent), c.work);

        // Both are added after the work was dealt, so the silent peer was the only choice then.
        // Only one of them may relieve it.
        host::pipe& heir = peer(1000);
        host::pipe& one_too_many = peer(1000);
        // One second short of the limit nothing may move; the next step reaches 30 s exactly, and
        // that is enough.
        engine.advance(29'000);
        dispatch();
        ASSERT_EQ(work_of(heir), "");
        engine.advance(1000);
        dispatch();
        EXPECT_EQ(work_of(heir), c.work);
        EXPECT_EQ(work_of(silent), c.overlap ? c.work : "");
        EXPECT_EQ(work_of(one_too_many), "");
    }
}

TEST_F(p2p_relief, a_file_of_unknown_size_passes_over_the_first_pipe_only_when_that_is_silent) {
    for (const auto& [wait_ms, heir] : {std::pair{1000U, 0U}, {30'000U, 1U}}) {
        SCOPED_TRACE(wait_ms);
        begin({.size = 0, .overlap = false});
        // A braced list is evaluated from left to right, so index 0 is the pipe added first, which
        // is served first.
        const std::array pipes{&peer(1000), &peer(1000)};
        dispatch();
        ASSERT_EQ(work_of(*pipes[0]), "0-end");

        engine.advance(wait_ms);
        // Asking for 0-100 puts the open range up for dealing again although a pipe already holds
        // it.
        dispatch("0-100");
        EXPECT_EQ(work_of(*pipes[heir]), "0-end");
        EXPECT_EQ(work_of(*pipes[1 - heir]), "");
    }
}

TEST_F(p2p_relief, a_silent_peer_does_not_keep_others_off_a_repair_that_has_its_average_of_pipes) {
    host::task& task = begin({.size = 100'000});
    // No pipe holds these four blocks. They keep the average at one pipe per repair, which the
    // silent peer fills.
    task.needed = ranges("5000-9000");
    task.spoil(one_range("1000-2000"));
    peer(100, "0-2000", "1000-2000");
    host::pipe& heir = peer(100, "0-2000");
    dispatch();
    ASSERT_EQ(work_of(heir), "");
    wait_for_work(heir);
    EXPECT_EQ(work_of(heir), "1000-2000");
}

TEST_F(p2p_relief, silent_peers_do_not_pass_the_work_round_among_themselves) {
    begin({.size = 100'000, .overlap = false}).needed = ranges("1000-2000");
    // These come before the last peer in order. If the work only went round among them, the last
    // would still be empty when the wait gives up after 300 cycles.
    for (int i = 0; i < 3; ++i) peer(1000);
    host::pipe& last = peer(1000);
    wait_for_work(last);
    EXPECT_EQ(work_of(last), "1000-2000");
}

TEST_F(p2p_relief, a_pipe_measured_at_nothing_still_relieves_a_silent_one) {
    begin({.size = 100'000}).needed = ranges("1000-2000");
    host::pipe& silent = peer(1000, "0-end", "1000-2000");
    host::pipe& heir = peer(1000);
    // A measured speed of 0 is known, not unknown, and the two are equal, so relief cannot depend
    // on the heir being faster.
    measure({{&silent, 0}, {&heir, 0}});
    wait_for_work(heir);
    EXPECT_EQ(work_of(heir), "1000-2000");
}

TEST_F(p2p_relief, a_pipe_that_delivers_keeps_its_work) {
    begin({.size = 100'000, .overlap = false}).needed = ranges("1000-2000");
    host::pipe& slow = peer(1000);
    host::pipe& idle = peer(1000);
    // One byte every 29 s restarts the count each time. By the last cycle 116 s have passed, far
    // more than the limit, but never 30 s without data.
    for (u64 pos = 1000; pos < 1005; ++pos) {
        dispatch();
        slow.receive({pos, 1});
        engine.advance(29'000);
    }
    EXPECT_EQ(idle.changes, 0U);
}

// Only work that nothing but silent pipes hold is stuck: a repair that another pipe of the silent one's resource still
// trickles on stays with them, in either order of the two.
TEST_F(p2p_relief, a_repair_that_a_pipe_still_works_on_is_left_to_it) {
    for (const bool overlap : {false, true}) {
        for (const std::size_t working : {0U, 1U}) {
            SCOPED_TRACE(testing::Message() << "overlap " << overlap << ", working pipe " << working);
            host::task& task = begin({.size = 10'000, .overlap = overlap});
            task.needed = ranges("1000-2000");
            task.spoil(one_range("1000-2000"));
            host::pipe& first = add(host::kinds::cdn, 1000, "0-end", "1000-2000");
            // Connected on the first pipe's source, so that both belong to one resource; add would
            // create another.
            host::pipe& second = frame->connect_pipe(first.source);
            second.assigned = ranges("1000-2000");
            host::pipe& idle = peer(1000);
            host::pipe* const on_repair[] = {&first, &second};
            // Four steps of 10 s leave the other pipe silent for 40 s, past the limit, while the
            // working one receives bytes 1000 to 1003 and has 1004-2000 left.
            for (u64 pos = 1000; pos < 1004; ++pos) {
                dispatch();
                engine.advance(10'000);
                on_repair[working]->receive({pos, 1});
            }
            dispatch();
            EXPECT_EQ(work_of(*on_repair[working]), "1004-2000");
            EXPECT_EQ(work_of(*on_repair[1 - working]), "1000-2000");
            EXPECT_EQ(work_of(idle), "");
        }
    }
}

} // namespace
} // namespace rangeherd::test
