// Peers that hold work and deliver nothing keep it: the engine times them out, and the cycle after deals it anew.
#include "tests/range_dispatch/p2p/p2p_test.h"

#include <array>

namespace rangeherd::test {
namespace {

using p2p_silent_peers = p2p_test;

TEST_F(p2p_silent_peers, keep_their_work_and_the_others_wait) {
    const struct {
        const char* name;
        u64 size;
        bool overlap;
        bool is_bad_block;
        const char* work;
    } cases[] = {
        {"with overlap", 100'000, true, false, "1000-2000"},
        {"without", 100'000, false, false, "1000-2000"},
        {"a repair", 10'000, false, true, "1000-2000"},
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

        host::pipe& other = peer(1000);
        engine.advance(60'000);
        dispatch();
        EXPECT_EQ(work_of(silent), c.work);
        EXPECT_EQ(work_of(other), "");
    }
}

// Asked for again, the open range goes whole to the first pipe, however long it has been silent.
TEST_F(p2p_silent_peers, an_open_range_asked_for_again_goes_to_the_first_pipe) {
    for (const u32 wait_ms : {1000U, 30'000U}) {
        SCOPED_TRACE(wait_ms);
        begin({.size = 0, .overlap = false});
        const std::array pipes{&peer(1000), &peer(1000)};
        dispatch();
        ASSERT_EQ(work_of(*pipes[0]), "0-end");

        engine.advance(wait_ms);
        dispatch("0-100");
        EXPECT_EQ(work_of(*pipes[0]), "0-end");
        EXPECT_EQ(work_of(*pipes[1]), "");
    }
}

// One that dropped and came back idle would otherwise be the first to take the work that it never delivers.
TEST_F(p2p_silent_peers, one_long_silent_over_its_work_is_served_after_the_others) {
    host::task& task = begin({.size = 100'000, .overlap = false});
    task.needed = ranges("1000-2000");
    host::pipe& silent = peer(1000);
    dispatch();
    ASSERT_EQ(work_of(silent), "1000-2000");
    engine.advance(30'000);
    dispatch();

    host::pipe& other = peer(1000);
    silent.assigned.clear();
    dispatch();
    EXPECT_EQ(work_of(other), "1000-2000");
    EXPECT_EQ(work_of(silent), "");
}

// A starved task whose pipes include one in a handshake that never ends gives new work to connected pipes alone, since
// any pipe still connecting may be one more of that kind. A healthy task, or one without such a pipe, serves the
// connecting pipe first, in its order.
TEST_F(p2p_silent_peers, a_starved_task_with_a_handshake_under_way_gives_new_work_to_connected_pipes) {
    const struct {
        const char* name;
        u32 time_without_data;
        bool has_handshake_under_way;
        const char* connecting_work;
        const char* connected_work;
    } cases[] = {
        {"starved, a handshake under way", 60'000, true, "", "1000-2000"},
        {"starved, none under way", 60'000, false, "1000-2000", ""},
        {"with data within the minute", 59'999, true, "1000-2000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::task& task = begin({.size = 100'000, .overlap = false});
        task.needed = ranges("1000-2000");
        if (c.has_handshake_under_way) connecting_peer(1000, true, "0-10");
        host::pipe& connecting = connecting_peer(1000, false);
        host::pipe& connected = peer(1000);
        frame->time_without_data = c.time_without_data;
        dispatch();
        EXPECT_EQ(work_of(connecting), c.connecting_work);
        EXPECT_EQ(work_of(connected), c.connected_work);
    }
}

} // namespace
} // namespace rangeherd::test
