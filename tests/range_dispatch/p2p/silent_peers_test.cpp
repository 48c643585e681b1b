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

} // namespace
} // namespace rangeherd::test
