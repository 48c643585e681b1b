/*
 * Checks which pipe is given a block marked as bad. Each test begins a task with such a block,
 * adds pipes, runs a cycle and compares what the pipes were assigned. The task must come first,
 * since beginning one replaces the frame that holds pipes and repair records. Range ends are
 * exclusive.
 */
#include "tests/range_dispatch/p2p/p2p_test.h"

namespace rangeherd::test {
namespace {

class p2p_errors : public p2p_test {
protected:
    // Nothing is needed but the bad block 1000-2000.
    host::task& begin_with_bad_block(bool overlap, u64 size = 100'000) {
        host::task& task = begin({.size = size, .overlap = overlap});
        task.needed.clear();
        task.spoil(one_range("1000-2000"));
        return task;
    }

    // The key 1000 is the start of the bad block, so the record fits only a task from
    // begin_with_bad_block.
    void has_repaired(const std::string& res_id, std::string_view done) {
        frame->task.corrections[1000][res_id] = ranges(done);
    }
};

TEST_F(p2p_errors, the_cheapest_permitted_pipe_that_holds_the_block_corrects_it) {
    host::task& task = begin_with_bad_block(false);
    host::pipe& unmeasured = peer(100);
    host::pipe& slow = peer(100);
    host::pipe& fast = peer(100);
    host::pipe& suspect = peer(100);
    host::pipe& partial = peer(100, "0-1999");
    task.can_correct = [&](range, const host::pipe& pipe) { return &pipe != &suspect; };
    // The two fastest pipes must lose: can_correct refuses one, and the other ends at 1999 and so
    // lacks the block's last byte.
    measure({{&slow, 1000}, {&fast, 2000}, {&suspect, 9000}, {&partial, 9000}});
    dispatch();
    EXPECT_EQ(work_of(fast), "1000-2000");
    EXPECT_EQ(unmeasured.changes + slow.changes + suspect.changes + partial.changes, 0U);
}

TEST_F(p2p_errors, the_resource_that_began_a_repair_continues_it) {
    // A peer gets just the two gaps, while a server gets one run from the first gap to the block's
    // end and fetches 1400-1500 again.
    for (const auto& [kind, done, work] : {std::tuple{host::kinds::bt, "1000-1100 1400-1500", "1100-1400 1500-2000"},
                                           {host::kinds::http, "1000-1100 1400-1500", "1100-2000"},
                                           {host::kinds::bt, "1000-2000", ""}}) {
        begin_with_bad_block(false);
        // Added first, so it would win a tie if the repair record did not count.
        host::pipe& other = peer(100);
        host::pipe& repairer = add(kind, 100);
        has_repaired(repairer.source.id, done);
        dispatch();
        EXPECT_EQ(work_of(repairer), work);
        EXPECT_EQ(work_of(other), "");
    }
}

TEST_F(p2p_errors, a_repair_waits_for_its_busy_resource_but_not_for_one_that_is_gone) {
    begin_with_bad_block(false).needed.add(one_range("5000-6000"));
    host::pipe& repairer = peer(100, "0-end", "5000-6000");
    host::pipe& other = peer(100, "0-5000");
    has_repaired(repairer.source.id, "1000-1100");
    dispatch();
    EXPECT_EQ(work_of(other), "");

    // The partial repair lapses with its resource: the other pipe gets the whole block, 1000-1100
    // included.
    repairer.fail();
    dispatch();
    EXPECT_EQ(work_of(other), "1000-2000");
}

TEST_F(p2p_errors, idle_pipes_join_a_repair_up_to_the_average_of_their_kind) {
    const struct {
        const char* name;
        const char* also_needed;
        std::size_t peers;
        std::size_t joined;
    } cases[] = {
        {"at most three", "", 8, 3},
        {"as many as there are per block", "5000-6000", 6, 2},
        {"with more blocks than pipes, only the corrector", "5000-9000", 4, 1},
    };
    for (const auto& c : cases) {
        host::task& task = begin_with_bad_block(true);
        // No peer holds these ranges, so they change the ratio of blocks to pipes but not what a
        // peer can be given.
        for (const range& r : ranges(c.also_needed)) task.needed.add(r);
        std::vector<host::pipe*> peers;
        while (peers.size() < c.peers) peers.push_back(&peer(100, "0-2000"));
        dispatch();
        std::erase_if(peers, [](const host::pipe* pipe) { return work_of(*pipe) != "1000-2000"; });
        EXPECT_EQ(peers.size(), c.joined) << c.name;
    }
}

TEST_F(p2p_errors, below_five_percent_each_kind_may_have_a_pipe_on_a_repair) {
    // 1000 bad and 4000 needed bytes are exactly 5% of 100,000, which is not yet below the limit;
    // one more byte of file size makes it so.
    for (const auto& [size, work] : {std::pair{100'000U, ""}, {100'001U, "1000-2000"}}) {
        begin_with_bad_block(true, size).needed.add(one_range("5000-9000"));
        server(100, "0-end", "1000-2000");
        host::pipe& helper = peer(100, "0-2000");
        dispatch();
        EXPECT_EQ(work_of(helper), work);
    }
}

} // namespace
} // namespace rangeherd::test
