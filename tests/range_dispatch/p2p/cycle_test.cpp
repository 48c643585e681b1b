/*
 * Runs whole peer-to-peer cycles on a simulated task and checks which ranges the pipes are left
 * with. A test begins a task, adds servers and peers with a work size, the ranges they have and
 * their present work, then dispatches and reads the result through work_of. Calling begin again
 * starts over with a new task, so loops can run several cases. Full-range pipes, which cannot ask
 * for parts, are tested separately for restarts, for one pipe per resource and for the choice of
 * the best.
 */
#include "tests/range_dispatch/p2p/p2p_test.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

class p2p_cycle : public p2p_test {
protected:
    host::pipe& full_range_pipe(host::resource& source) {
        // Range support is dropped before the pipe connects, so the pipe has been a full-range one
        // from its connection on.
        source.drop_range_support();
        return frame->connect_pipe(source);
    }
    host::pipe& full_range_pipe() { return full_range_pipe(frame->task.add_resource(host::kinds::http)); }
};

TEST_F(p2p_cycle, keeps_useful_work_and_replaces_what_is_done_or_requested) {
    begin({.size = 10'000}).needed = ranges("2000-10000");
    host::pipe& useful = server(500, "0-end", "2000-3000");
    host::pipe& done = server(500, "0-end", "0-1000");
    host::pipe& requested = server(500, "0-end", "8000-9000");
    // The requested 8500-8600 lies inside the third pipe's work. That work is given up as a whole,
    // and the two freed pipes get the next 500 bytes each from 3000, where the useful work ends.
    dispatch("8500-8600");
    EXPECT_EQ(useful.changes, 0U);
    EXPECT_EQ(work_of(done), "3000-3500");
    EXPECT_EQ(work_of(requested), "3500-4000");
}

TEST_F(p2p_cycle, logs_the_work_of_a_pipe_as_the_cycle_holds_it) {
    begin({.size = 10'000}).needed = ranges("2000-10000");
    const host::pipe* const pipes[] = {&server(500, "0-end", "2000-3000"), &server(500, "0-end", "0-1000"),
                                       &server(500, "0-end", "8000-9000")};
    const log_capture log(log_level::debug);
    dispatch("8500-8600");

    // What follows `title` in the line that has `label`, the pipe's brief text and `next` in a row.
    const auto logged = [&](std::string_view label, const host::pipe* pipe, std::string_view next,
                            std::string_view title) {
        const std::string start = concat(label, frame->wrapper_of(*pipe)->pipe_brief(), next);
        for (const log_capture::line& line : log.lines)
            if (line.text.find(start) != std::string::npos) return line.text.substr(line.text.find(title));
        return std::string("no line");
    };
    // The text holds the number of ranges, then start, length and end of each.
    const char* const held[] = {"(1)[2000, 1000, 3000) ", "", ""}; // the need test drops the last two
    for (std::size_t index = 0; index < std::size(pipes); ++index) {
        const std::string_view work = held[index];
        EXPECT_EQ(logged("pipe : ", pipes[index], " uncomplet_range: ", " uncomplet_range: "),
                  concat(" uncomplet_range: ", work));
        EXPECT_EQ(logged("pipe: ", pipes[index], " prep_ranges: ", " uncom: "), concat(" uncom: ", work));
    }
    // The two pipes lose their work without the separate message for irrelevant ranges.
    EXPECT_FALSE(log.contains("clear pipe uncomplete_range for not relevant"));
}

TEST_F(p2p_cycle, withdraws_all_work_once_everything_has_arrived) {
    begin({.size = 10'000}).needed.clear();
    host::pipe& busy = peer(100, "0-end", "0-1000");
    host::pipe& idle = peer(100);
    dispatch();
    // The busy pipe is told to stop by an empty order, while the idle one is not told anything.
    EXPECT_EQ(work_of(busy), "");
    EXPECT_EQ(idle.changes, 0U);
}

TEST_F(p2p_cycle, only_a_weak_pipe_drops_ranges_that_others_have_completed) {
    begin({.size = 10'000'000, .block_size = 1'000'000}).needed = ranges("1000000-10000000");
    host::pipe& top = peer(100, "0-end", "0-100 1000000-2000000");
    host::pipe& half = peer(100, "0-end", "200-300 2000000-3000000");
    host::pipe& weak = peer(100, "0-end", "400-500 3000000-4000000");
    // Speeds are compared with the top of 2000: 1000 is exactly half and still strong enough to
    // keep the completed 200-300, while 990 falls below and loses 400-500.
    measure({{&top, 2000}, {&half, 1000}, {&weak, 990}});
    peer(100);
    dispatch();
    EXPECT_EQ(work_of(half), "200-300 2000000-3000000");
    EXPECT_EQ(work_of(weak), "3000000-4000000");
}

TEST_F(p2p_cycle, a_file_of_unknown_size_goes_whole_to_one_pipe_or_with_overlap_to_each_resource) {
    begin({.size = 0, .overlap = false});
    host::pipe& first = server(500);
    host::pipe& second = server(500);
    dispatch();
    // The second cycle shows that the choice stays as it is once the first pipe has the work.
    dispatch();
    EXPECT_EQ(work_of(first), "0-end");
    EXPECT_EQ(work_of(second), "");

    begin({.size = 0});
    // The resource's first pipe already has the open range, so its sibling stays idle although
    // overlap is allowed.
    host::pipe& sibling = frame->connect_pipe(server(500, "0-end", "0-end").source);
    host::pipe& other = server(500);
    dispatch();
    EXPECT_EQ(work_of(sibling), "");
    EXPECT_EQ(work_of(other), "0-end");
}

TEST_F(p2p_cycle, a_server_with_the_whole_file_makes_room_once_the_size_is_known) {
    begin({.size = 10'000});
    host::pipe& first = server(2000, "0-end", "0-end");
    host::pipe& second = server(3000);
    dispatch();
    // The server could deliver everything, but its open range shrinks to its work size of 2000,
    // and the second server follows with 3000.
    EXPECT_EQ(work_of(first), "0-2000");
    EXPECT_EQ(work_of(second), "2000-5000");
}

TEST_F(p2p_cycle, a_peer_with_the_whole_file_keeps_what_it_holds_once_the_size_is_known) {
    begin({.size = 10'000});
    host::pipe& partial = peer(100, "0-3000 6000-7000", "0-end");
    // The work size of 9000 exceeds both free stretches, 3000-6000 and 7000-10000, so the order
    // ends where its stretch does.
    host::pipe& other = server(9000);
    dispatch();
    EXPECT_EQ(work_of(partial), "0-3000 6000-7000");
    // It starts at a free block that is drawn at random.
    EXPECT_THAT(work_of(other),
                testing::AnyOf("3000-6000", "4000-6000", "5000-6000", "7000-10000", "8000-10000", "9000-10000"));
}

TEST_F(p2p_cycle, ranges_beyond_the_file_are_never_handed_out) {
    host::task& task = begin({.size = 2500});
    // The lists reach past the end in three ways: an open end, a priority that crosses 2500 and an
    // error that lies wholly behind it. A pipe with room for 5000 still gets just the 1500 bytes
    // from 1000.
    task.needed = ranges("1000-end");
    task.priority = ranges("2400-9000");
    task.errors = ranges("3000-4000");
    host::pipe& pipe = peer(5000);
    dispatch();
    EXPECT_EQ(work_of(pipe), "1000-2500");
}

TEST_F(p2p_cycle, a_task_without_blocks_is_divided_in_units_of_128_kib) {
    begin({.size = u64{8} << 30, .block_size = 1});
    host::pipe& pipe = peer(100 * KiB);
    dispatch();
    // The pipe takes 102,400 bytes from each of two units of 131,072, and the second part starts
    // at the next unit's border instead of filling the first.
    EXPECT_EQ(work_of(pipe), "0-102400 131072-233472");
}

TEST_F(p2p_cycle, a_full_range_pipe_runs_from_where_it_stands_to_the_end) {
    // Without a position the pipe starts at 0. At 5000 of 5000 nothing is left for it, and with an
    // unknown size the order stays open at the end.
    for (const auto& [size, stands_at, work] : {std::tuple<u64, u64, std::string>{5000, no_position, "0-5000"},
                                                {5000, 2000, "2000-5000"},
                                                {5000, 5000, ""},
                                                {0, 2000, "2000-end"}}) {
        begin({.size = size});
        host::pipe& pipe = full_range_pipe();
        pipe.expected_pos = stands_at;
        dispatch();
        EXPECT_EQ(work_of(pipe), work);
    }
}

TEST_F(p2p_cycle, a_finished_stream_starts_over_for_a_bad_block_that_nobody_repairs) {
    host::task& task = begin({.size = 5000});
    host::pipe& pipe = full_range_pipe();
    pipe.receive({0, 5000});
    // The block goes bad after the stream has passed it, and this pipe cannot fetch it separately;
    // it can only begin again at 0.
    task.spoil(one_range("1000-2000"));
    const u32 opens = pipe.opens;
    dispatch();
    // The first cycle leaves the stream closed to give others a chance to repair the block, and
    // the restart comes after a wait.
    EXPECT_EQ(pipe.opens, opens);
    wait_for_work(pipe);
    EXPECT_EQ(pipe.opens, opens + 1);
    EXPECT_EQ(work_of(pipe), "0-5000");
}

// A finished stream is reopened as a server whose receiving timed out would be: only a connected server pipe, which
// keeps its place, and never one that the module let idle.
TEST_F(p2p_cycle, only_a_connected_server_pipe_starts_a_finished_stream_over) {
    // What happens to the pipe after its stream has finished; the last two take a server out of
    // the connected state or out of use.
    enum class then { stays, connects_again, is_let_idle };
    const struct {
        const char* name;
        i32 kind;
        then after;
        u32 restarts;
    } cases[] = {
        {"a server", host::kinds::http, then::stays, 1},
        {"a peer", host::kinds::peer, then::stays, 0},
        {"a server that the engine connects again", host::kinds::http, then::connects_again, 0},
        {"a server that the module let idle", host::kinds::http, then::is_let_idle, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::task& task = begin({.size = 5000});
        host::resource& source = frame->task.add_resource(c.kind);
        source.drop_range_support();
        // A pipe that the engine opened itself stays open when the module lets it idle.
        host::pipe& pipe = c.after == then::is_let_idle ? frame->create_pipe(source) : frame->connect_pipe(source);
        if (c.after == then::is_let_idle) pipe.connect();
        pipe.receive({0, 5000});
        pipe.expected_pos = 5000; // as a server's would be
        task.spoil(one_range("1000-2000"));
        if (c.after == then::connects_again) pipe.begin_connect();
        if (c.after == then::is_let_idle) frame->wrapper_of(pipe)->let_pipe_idle();

        // Counted after the setup, so that connections made there do not pass for restarts.
        const u32 opens = pipe.opens;
        // The 40 seconds cover the wait before a restart, and they also show that the server
        // restarts once and not again in later cycles.
        for (int tick = 0; tick < 20; ++tick) {
            engine.advance(2000);
            dispatch();
        }
        EXPECT_EQ(pipe.opens - opens, c.restarts);
    }
}

TEST_F(p2p_cycle, each_resource_runs_one_full_range_pipe) {
    begin({.size = 5000});
    host::pipe& first = full_range_pipe();
    host::pipe& sibling = full_range_pipe(first.source);
    host::pipe& other = full_range_pipe();
    dispatch();
    // The idle sibling must stay idle in a second cycle as well, while a pipe of another resource
    // loads the same bytes.
    dispatch();
    EXPECT_EQ(work_of(first), "0-5000");
    EXPECT_EQ(work_of(sibling), "");
    EXPECT_EQ(work_of(other), "0-5000");
}

TEST_F(p2p_cycle, of_measured_full_range_pipes_only_the_best_goes_on) {
    begin({.size = 100 * MiB});
    host::pipe& slower = full_range_pipe();
    host::pipe& best = full_range_pipe();
    host::pipe& on_trial = full_range_pipe();
    dispatch();
    // The speeds 5120 and 5110 are close on purpose: the first pipe has had enough data to be
    // judged against the best, the other has not and goes on although it is slower.
    measure({{&slower, 5120}, {&best, 9000}, {&on_trial, 5110}});
    dispatch();
    EXPECT_FALSE(slower.is_open());
    EXPECT_TRUE(best.is_open());
    EXPECT_TRUE(on_trial.is_open()) << "it has not had 100 KiB yet";
}

TEST_F(p2p_cycle, the_host_may_remove_sources_while_ranges_are_handed_out) {
    begin({.size = 10'000});
    host::pipe& full_range = full_range_pipe();
    host::pipe& doomed_full_range = full_range_pipe();
    host::pipe& doomed_server = server(500);
    host::pipe& first = peer(100);
    host::pipe& doomed_peer = peer(100);
    host::pipe& last = peer(100);
    // A known position makes this server a candidate for work, so its missing order is due to the
    // removal.
    doomed_server.expected_pos = 0;
    // The removal happens inside the order to the first pipe, while the cycle is still walking
    // through its pipes. It takes away one pipe of the same kind and one that would have its turn
    // later.
    full_range.on_change_ranges = [&](host::pipe&) {
        frame->wrappers.remove_resource(&doomed_full_range.source);
        frame->wrappers.remove_resource(&doomed_server.source);
    };
    // The second removal hits the stage that hands out ranges to peers, with one more peer behind
    // the removed one.
    first.on_change_ranges = [&](host::pipe&) { frame->wrappers.remove_resource(&doomed_peer.source); };

    const log_capture everything;
    dispatch();
    // Removed pipes must get no order from a list made earlier, and the last peer shows that the
    // cycle still runs to its end. The host's pipe objects outlive their wrappers, so their
    // counters can be read here.
    EXPECT_EQ(doomed_full_range.changes + doomed_server.changes + doomed_peer.changes, 0U);
    EXPECT_NE(work_of(last), "");
}

} // namespace
} // namespace rangeherd::test
