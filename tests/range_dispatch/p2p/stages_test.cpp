// The priority stage, the rare stage and the rest stage.
#include "tests/range_dispatch/p2p/p2p_test.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

class p2p_stages : public p2p_test {
protected:
    // A peer that counts for rarity, and has gone.
    void former_peer(std::string_view holds) {
        // The refresh has to come before wrapper_of, which asks the frame for this pipe's wrapper;
        // closing that wrapper is what makes the peer one that has gone.
        host::pipe& pipe = peer(1, holds);
        frame->refresh(false);
        frame->wrapper_of(pipe)->close();
    }
};

TEST_F(p2p_stages, priority_ranges_go_first_and_in_an_ordinary_task_one_to_a_pipe) {
    // With 5000-5100 done, 5100-5200 and 7000-7150 are left to deal out. In the ordinary task each
    // pipe ends with one of them, and the server gets no more although it needs 2000. In the BT
    // task the peer takes both, 250 against a need of 180, and the server gets its 2000 from the
    // start of the file.
    for (const auto& [type, peer_work, server_work] :
         {std::tuple{ORDINARY_TASK, "5100-5200", "7000-7150"}, {BT_TASK, "5100-5200 7000-7150", "0-2000"}}) {
        host::task& task = begin({.size = 10'000, .type = type});
        task.priority = ranges("5000-5200 7000-7150");
        task.needed.remove(one_range("5000-5100"));
        host::pipe& first = peer(180);
        host::pipe& second = server(2000);
        dispatch();
        EXPECT_EQ(work_of(first), peer_work);
        EXPECT_EQ(work_of(second), server_work);
    }
}

TEST_F(p2p_stages, in_an_ordinary_task_a_pipe_on_a_priority_range_gets_nothing_more) {
    // The peer has the priority range in hand from the start. Its need of 300 brings it more only
    // in the BT task.
    for (const auto& [type, work] : {std::pair{ORDINARY_TASK, "5000-5100"}, {BT_TASK, "0-300 5000-5100"}}) {
        begin({.size = 10'000, .type = type}).priority = ranges("5000-5100");
        host::pipe& pipe = peer(300, "0-end", "5000-5100");
        dispatch();
        EXPECT_EQ(work_of(pipe), work);
    }
}

TEST_F(p2p_stages, the_faster_resource_is_served_first) {
    // The range is as long as either peer's need, so whoever is served first takes all of it. The
    // slow peer is connected first, so connection order cannot pass for order by speed.
    begin({.size = 10 * MiB, .block_size = MiB, .type = ORDINARY_TASK}).priority = ranges("5000-6000");
    host::pipe& slow = peer(1000);
    host::pipe& fast = peer(1000);
    measure({{&slow, 1000}, {&fast, 2000}});
    dispatch();
    EXPECT_EQ(work_of(fast), "5000-6000");
}

TEST_F(p2p_stages, begun_blocks_go_first_and_then_the_rarest) {
    // The former peers hold the six blocks 3, 3, 2, 0, 3 and 1 times. Block 1000-2000 goes first
    // in spite of its three holders because part of it is done; then come those with none, one and
    // two.
    host::task& task = begin({.size = 6000});
    task.needed.remove(one_range("1000-1100"));
    former_peer("0-3000 4000-6000");
    former_peer("0-3000 4000-5000");
    former_peer("0-2000 4000-5000");
    host::pipe& pipe = server(1000);
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        dispatch();
        // The position is rounded down to its block, so work that starts at 1100 is clipped to
        // 1000-2000 and noted as 1100-2000. Removing that block and clearing the work makes the
        // next round choose another.
        const range block = range_intersect(*pipe.next_work(), {pipe.next_work()->pos / 1000 * 1000, 1000});
        order.push_back(text_of(block));
        task.needed.remove(block);
        pipe.assigned.clear();
    }
    EXPECT_THAT(order, testing::ElementsAre("1100-2000", "3000-4000", "5000-6000", "2000-3000"));
}

TEST_F(p2p_stages, rarity_follows_what_the_peers_hold_now) {
    begin({.size = 4000});
    host::pipe& other = peer(1000, "0-2000 3000-4000", "0-2000");
    host::pipe& pipe = server(1000);
    dispatch();
    EXPECT_EQ(work_of(pipe), "2000-3000");

    // Block 2000-3000 is still needed but now has a holder, while 3000-4000 has lost its own, so
    // the choice moves.
    other.source.holds = ranges("0-3000");
    pipe.assigned.clear();
    dispatch();
    EXPECT_EQ(work_of(pipe), "3000-4000");
}

TEST_F(p2p_stages, without_overlap_permission_blocks_go_in_file_order) {
    begin({.size = 6000, .overlap = false});
    // By rarity 3000-6000 would go first, since the former peer holds only 0-3000.
    former_peer("0-3000");
    host::pipe& pipe = peer(1000);
    dispatch();
    EXPECT_EQ(work_of(pipe), "0-2000");
}

TEST_F(p2p_stages, a_peer_takes_every_blank_part_that_it_can_serve) {
    // The blank parts within the pipe's reach are 0-100, 200-300 and 400-500. A need of 150 takes
    // the first and cuts the second at 250.
    for (const auto& [need, work] : {std::pair{2000U, "0-100 200-300 400-500"}, {150U, "0-100 200-250"}}) {
        // As a priority range of an ordinary task, so that no later stage adds to it.
        host::task& task = begin({.size = 1000, .type = ORDINARY_TASK});
        task.priority = ranges("0-1000");
        peer(1, "0-end", "300-400 500-1000");
        host::pipe& pipe = peer(need, "0-100 200-700");
        dispatch();
        EXPECT_EQ(work_of(pipe), work);
    }
}

TEST_F(p2p_stages, a_server_gets_one_run_of_blank_blocks) {
    // A run is not resumed behind whatever stopped it: with 0-1800 and 3000-5000 held and a need
    // of 4000, the server gets nothing from the second range.
    const struct {
        const char* ends_at;
        u32 need;
        const char* holds;
        const char* needed;
        const char* others_work;
        const char* work;
    } cases[] = {
        {"its need", 1500, "0-end", "0-5000", "", "0-1500"},
        {"the end of what it holds", 4000, "0-1800 3000-5000", "0-5000", "", "0-1800"},
        {"a completed block", 4000, "0-end", "0-2200 2300-5000", "", "0-2200"},
        {"a busy block", 4000, "0-end", "0-5000", "0-300 2100-2200", "300-2100"},
        {"the end of the file", 9000, "0-end", "0-5000", "", "0-5000"},
    };
    for (const auto& c : cases) {
        begin({.size = 5000, .overlap = false}).needed = ranges(c.needed);
        host::pipe& pipe = server(c.need, c.holds);
        peer(1, "0-end", c.others_work);
        dispatch();
        EXPECT_EQ(work_of(pipe), c.work) << c.ends_at;
    }
}

TEST_F(p2p_stages, a_server_leaves_the_blocks_that_more_peers_hold) {
    // The missing first byte makes block 0 a begun one, and the run starts there. It passes blocks
    // with no holder and with one, and stops at 3000-4000, which has two.
    begin({.size = 5000}).needed.remove(one_range("0-1"));
    former_peer("0-1000 2000-3000");
    former_peer("3000-4000 4500-5000");
    former_peer("3000-4000");
    host::pipe& pipe = server(5000);
    dispatch();
    EXPECT_EQ(work_of(pipe), "1-3000");
}

TEST_F(p2p_stages, a_rest_pipe_takes_blank_space_before_it_cuts) {
    // Without keep_alive the pipe stops after one range. With it, the blank parts 1000-2000 and
    // 3000-4000 come first, and then the busy 100000-200000 is cut in the middle.
    for (const auto& [keep_alive, work] :
         {std::pair{false, "1000-2000"}, {true, "1000-2000 3000-4000 150000-200000"}}) {
        begin({.size = 200'000, .block_size = 100'000}).needed = ranges("500-4000 100000-200000");
        server(1, "0-end", "100000-200000");

        // The rare stage offers a server only its first range, in which nothing is needed.
        host::pipe& pipe = server(100'000, "0-100 1000-2000 3000-200000");
        pipe.keep_alive = keep_alive;
        dispatch();
        EXPECT_EQ(work_of(pipe), work);
    }
}

TEST_F(p2p_stages, a_rest_pipe_cuts_long_spans_and_overlaps_short_ones) {
    // At speeds of 1000 and 9000 the holder keeps a tenth of the span and 300 more: 32770 is cut
    // at 3277 + 300 = 3577. A span of 200000 is cut at 20300, where one block alone would give
    // 10300.
    const struct {
        const char* name;
        bool overlap;
        const char* busy;
        const char* newcomer_holds;
        const char* holder_after;
        const char* newcomer_after;
    } cases[] = {
        {"overlap up to 32 KiB", true, "0-32768", "0-end", "0-32768", "0-32768"},
        {"only with permission", false, "0-32768", "0-end", "0-32768", ""},
        {"only what it holds", true, "0-32768", "100-200", "0-32768", "100-200"},
        {"cut above 32 KiB, also without permission", false, "0-32770", "0-end", "0-3577", "3577-32770"},
        {"a span is two blocks", true, "0-200000", "0-end", "0-20300", "20300-57300"},
        {"the holder loses the rest of its range", true, "0-100000", "50000-60000", "0-50000", "50000-60000"},
        {"but not its other ranges", true, "0-50000 60000-60100", "0-50000", "0-5300 60000-60100", "5300-42300"},
    };
    for (const auto& c : cases) {
        // Only the busy ranges are needed, so the newcomer can get work from nobody but the
        // holder.
        begin({.size = 200'000, .block_size = 100'000, .overlap = c.overlap}).needed = ranges(c.busy);
        host::pipe& holder = peer(1000, "0-end", c.busy);
        host::pipe& newcomer = peer(1000, c.newcomer_holds);
        measure({{&holder, 1000}, {&newcomer, 9000}});
        dispatch();
        EXPECT_EQ(work_of(holder), c.holder_after) << c.name;
        EXPECT_EQ(work_of(newcomer), c.newcomer_after) << c.name;
    }
}

TEST_F(p2p_stages, a_pipe_never_overlaps_one_of_its_own_resource) {
    // Whether or not it is fast enough to overlap, the log tells why it does not.
    for (const u32 sibling_speed : {9000U, 150U}) {
        begin({.size = 10'000, .block_size = 10'000});
        host::pipe& holder = peer(1, "0-end", "0-10000");
        host::pipe& sibling = frame->connect_pipe(holder.source);
        measure({{&holder, 100}, {&sibling, sibling_speed}});
        const log_capture log(log_level::debug);
        dispatch();
        EXPECT_EQ(work_of(sibling), "") << sibling_speed;
        EXPECT_TRUE(log.contains(" same res already on pos :0 pipe: ")) << sibling_speed;
    }
}

TEST_F(p2p_stages, a_cut_takes_effect_where_the_host_lists_touching_ranges) {
    begin({.size = 200'000, .block_size = 100'000}).needed = ranges("0-100000");
    host::pipe& holder = peer(1000);
    host::pipe& newcomer = peer(100'000);
    frame->refresh(false);
    frame->wrapper_of(holder)->assign_ranges(queue("0-50000 50000-100000"));
    dispatch_as_read();
    EXPECT_EQ(work_of(holder), "0-50000");
    EXPECT_EQ(work_of(newcomer), "50000-100000");
}

TEST_F(p2p_stages, a_span_stops_short_of_an_error_block) {
    // With the error block counted in, the span of 200000 would be halved at 100000. It ends there
    // instead, so the cut falls at 50000.
    host::task& task = begin({.size = 200'000, .block_size = 100'000, .overlap = false});
    task.spoil(one_range("100000-200000"));
    peer(1000, "0-end", "0-200000");
    host::pipe& newcomer = peer(100'000);
    dispatch();
    EXPECT_EQ(work_of(newcomer), "50000-100000");
}

} // namespace
} // namespace rangeherd::test
