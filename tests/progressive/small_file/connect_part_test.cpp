/*
 * Checks when pipes are opened, idled, retried and given up, by running connection cycles on a
 * task whose time and progress are simulated. A typical test places resources and pipes, runs a
 * first cycle, lets progress() shrink the needed bytes second by second so that the meter sees a
 * chosen speed, and runs another cycle. The outcome is read from the counters of the resources and
 * the states of the pipe wrappers. The order of these steps matters, because the rules depend on
 * elapsed time, on a change of speed and on whether servers have been tried.
 */
#include "tests/progressive/small_file/small_task.h"

namespace rangeherd::test {
namespace {

using host::kinds::http;
using host::kinds::peer;

struct small_file_connections : small_file_test {
    // The task's meter sees that speed; the pipes keep theirs, as long as they have no work.
    void progress(small_task& small, u32 seconds, u32 speed) {
        for (u32 step = 0; step < seconds; ++step) {
            engine.advance(ms_per_second);
            // Bytes are taken off the front of what is needed, so seconds * speed has to stay
            // below the size of the task, or begin() has nothing to point at.
            small.task.needed.remove({small.task.needed.begin()->pos, speed * KiB});
            small.frame.refresh(true);
        }
    }

    // Counts the pipes that are created on ten new peers.
    static u32 peers_admitted(small_task& small) {
        // Ten is more than the seven that the tests expect at most, so the count shows the
        // allowance and not a lack of peers.
        std::vector<host::resource*> peers(10);
        for (host::resource*& each : peers) each = &small.add_source(peer);
        small.connect_dispatch();
        u32 created = 0;
        for (const host::resource* each : peers) created += each->pipes_created;
        return created;
    }

    // A server that has had its chance, and that the passing time does not change.
    static void add_tried_server(small_task& small) {
        host::resource& server = small.add_source(http);
        // The refusal keeps later cycles from adding pipes here; the one from connect_pipe fails
        // at once, which uses up the server's chance.
        server.refuses_pipes = true;
        small.frame.connect_pipe(server).fail();
    }
};

TEST_F(small_file_connections, first_cycle_gives_a_pipe_to_servers_and_fast_peers_only) {
    small_task small(engine, 9000);
    host::resource& server = small.add_source(http);
    host::resource& node = small.add_source(host::kinds::accelerated_cdn);
    // Added in two steps, so that same_nat is set before the frame takes the resource in.
    host::resource& neighbour = small.task.add_resource(peer);
    neighbour.same_nat = true;
    small.frame.insert(neighbour);
    host::resource& abandoned = small.add_source(http);
    abandoned.abandoned = true;

    // This call runs the cycle, so it has to come before the counters below are read.
    EXPECT_EQ(peers_admitted(small), 0U);
    EXPECT_EQ(server.pipes_created, 1U);
    EXPECT_EQ(node.pipes_created, 1U);
    EXPECT_EQ(neighbour.pipes_created, 1U);
    EXPECT_EQ(abandoned.pipes_created, 0U);
}

TEST_F(small_file_connections, peers_are_admitted_by_the_progress_of_the_task) {
    const struct {
        const char* what;
        u64 size;
        u32 seconds, speed;
        u32 then_seconds, then_speed;
        bool has_untried_server;
        u32 admitted;
    } rows[] = {
        {"none in the first 5 s", 9000, 4, 200, 0, 0, false, 0},
        {"then one per MiB needed, less the one at work", 9000, 6, 200, 0, 0, false, 6},
        {"none for the last MiB", 2000, 6, 200, 0, 0, false, 0},
        {"none before 10 s while a server is untried", 9000, 9, 200, 0, 0, true, 0},
        {"by the MiB after that", 9000, 10, 200, 0, 0, true, 5},
        {"four for a task under 50 KiB/s after 20 s", 2000, 20, 40, 0, 0, false, 4},
        {"not before", 2000, 19, 40, 0, 0, false, 0},
        {"nor while a server is untried", 2000, 20, 40, 0, 0, true, 0},
        {"two from 50 KiB/s", 2000, 20, 50, 0, 0, false, 2},
        {"two under 100 KiB/s", 3000, 20, 80, 0, 0, false, 2},
        {"by the MiB from 100 KiB/s", 9000, 20, 100, 0, 0, false, 5},
        {"by the MiB above that", 9000, 20, 200, 0, 0, false, 3},
        {"one per 2 MiB of the file when the speed has dropped", 10000, 10, 200, 8, 120, false, 4},
        {"but at least one", 2000, 10, 100, 8, 60, false, 1},
    };
    for (const auto& row : rows) {
        // The one peer is at work and counts against the allowance: after 6 s at 200 KiB/s, 9000 -
        // 1200 = 7800 KiB are needed, which is 7 whole MiB, less one makes 6. After a drop in
        // speed the size of the file counts: 10000 KiB hold 2 MiB four times, and nothing is taken
        // off.
        small_task small(engine, row.size, {{.kind = peer}});
        add_tried_server(small);
        // Gets a pipe in the cycle below, and nothing opens or fails it, so the server stays
        // untried.
        if (row.has_untried_server) small.add_source(http);
        small.connect_dispatch();
        progress(small, row.seconds, row.speed);
        progress(small, row.then_seconds, row.then_speed);
        EXPECT_EQ(peers_admitted(small), row.admitted) << row.what;
    }
}

TEST_F(small_file_connections, peers_at_work_are_those_not_idle_and_servers_connect_by_their_speed) {
    small_task idle_peer(engine, 9000, {{.kind = peer}});
    add_tried_server(idle_peer);
    idle_peer.connect_dispatch();
    progress(idle_peer, 6, 200);
    // The figures that give 6 in the table give 7 here, because an idle peer is not taken off.
    idle_peer.wrapper(0).let_pipe_idle();
    EXPECT_EQ(peers_admitted(idle_peer), 7U);

    // A server with a measured speed counts as tried, so peers get the four pipes of a task under
    // 50 KiB/s.
    small_task measured_server(engine, 2000, {{.kind = peer}, {.speed = 100}});
    measured_server.connect_dispatch();
    progress(measured_server, 20, 40);
    EXPECT_EQ(peers_admitted(measured_server), 4U);
}

TEST_F(small_file_connections, peers_that_yield_no_pipe_leave_the_allowance_to_others) {
    small_task small(engine, 1000);
    // Less than a MiB is needed, which still allows one pipe while no peer is at work. These two
    // stand before the new peers and must not use it up.
    small.add_source(peer).passive = true;
    small.add_source(peer).refuses_pipes = true;
    small.connect_dispatch();
    progress(small, 6, 0);
    EXPECT_EQ(peers_admitted(small), 1U);
}

TEST_F(small_file_connections, slow_peer_is_idled_until_the_task_slows_down_to_half) {
    for (const auto& [later_speed, resumed] :
         {std::pair(50U, true), std::pair(100U, true), std::pair(101U, false), std::pair(0U, true)}) {
        // At 11 KiB/s a peer goes on, at 10 it is idled. After 200 KiB/s for the task, a fall to
        // 100 resumes it and one to 101 does not.
        small_task small(engine, 9000,
                         {{.kind = peer, .speed = 100}, {.kind = peer, .speed = 11}, {.kind = peer, .speed = 10}});
        small.connect_dispatch();
        progress(small, 10, 200);
        small.connect_dispatch();
        EXPECT_TRUE(small.wrapper(1).is_connected());
        EXPECT_EQ(small.wrapper(2).get_pipe_idle_cause(), LET_IDLE);
        small.connect_dispatch();
        EXPECT_TRUE(small.wrapper(2).is_idle());

        progress(small, 8, later_speed);
        small.connect_dispatch();
        EXPECT_EQ(small.wrapper(2).get_connect_state() == CONNECT_WAITING, resumed) << later_speed;
    }
}

TEST_F(small_file_connections, idled_pipe_leaves_every_block_that_it_held) {
    small_task small(engine, 9000, {{.kind = peer, .speed = 100}, {.kind = peer, .speed = 5}, {.kind = peer}});
    small.pipes[0]->source.lose({0, 1});
    small.pipes[1]->keep_alive = false;
    small.connect_dispatch();
    progress(small, 10, 200);

    small.task.needed = kib("2000-2010 2020-9000");
    // Reaches over 2000-2010 and the front of 2020-9000, which splits the map at 2030. Once this
    // pipe is idled both pieces have to be blank, and their 10 + 10 KiB are just what the last
    // peer wants.
    small.pipes[1]->assigned = kib("2000-2030");
    small.pipes[2]->min_expected_length = 20 * KiB;
    small.dispatch();
    EXPECT_TRUE(small.wrapper(1).is_idle());
    EXPECT_EQ(small.orders(), ". | . | 2000-2010 2020-2030");
}

TEST_F(small_file_connections, servers_that_prove_themselves_get_more_pipes) {
    const struct {
        const char* what;
        u64 size;
        pipe_setup candidate;
        u32 pipes;
        std::optional<pipe_setup> bystander{};
    } rows[] = {
        {"the fastest gets four", 2000, {.speed = 101}, 4},
        {"or one per MiB needed", 7700, {.speed = 101}, 7},
        {"not one that has been faster lately", 2000, {.speed = 150, .then = 101}, 1},
        {"one that has delivered 80 % of the best", 2000, {.has = "0-10", .speed = 80}, 4},
        {"whatever a pipe without work has had", 2000, {.has = "0-10", .speed = 80}, 4, pipe_setup{.speed = 200}},
        {"not one with less", 2000, {.has = "0-10", .speed = 79}, 1},
        {"one with experience and 90 % of the best speed gets five", 2000, {.speed = 90, .experience = 1}, 5},
        {"not a slower one", 2000, {.speed = 89, .experience = 1}, 1},
        {"an unmeasured one has the benefit of the doubt", 2000, {.experience = 1}, 5},
    };
    for (const auto& row : rows) {
        std::vector<pipe_setup> setups{row.candidate, {.has = "10-20", .speed = 100}};
        if (row.bystander) setups.push_back(*row.bystander);
        small_task small(engine, row.size, setups);
        host::resource& server = small.pipes[0]->source;
        // Lifted for the candidate, so that it can get more pipes. The count below includes its
        // first pipe, so 1 means that none was added.
        server.refuses_pipes = false;
        small.connect_dispatch();
        EXPECT_EQ(server.pipes.size(), row.pipes) << row.what;
    }
}

TEST_F(small_file_connections, origin_gets_its_thread_number_when_the_task_slows_down) {
    small_task small(engine, 9000);
    small.frame.origin_thread_num = 3;
    host::resource& origin = small.task.add_resource(http);
    origin.origin = true;
    small.frame.insert(origin);
    small.connect_dispatch();
    progress(small, 10, 200);
    small.connect_dispatch();
    EXPECT_EQ(origin.pipes.size(), 1U);

    // The drop from 200 to 50 KiB/s brings in the thread number, which is a total: two pipes join
    // the first.
    progress(small, 8, 50);
    small.connect_dispatch();
    EXPECT_EQ(origin.pipes.size(), 3U);
}

TEST_F(small_file_connections, failed_pipe_is_retried_after_its_delay_until_it_reaches_the_limit) {
    // No other rule resumes the pipes of this kind.
    small_task small(engine, 1000, {{.kind = host::kinds::accelerated_cdn}, {.sibling = true}});
    host::resource& node = small.pipes[0]->source;
    // Fourteen failures are each followed by a retry, and the fifteenth is final. Time moves
    // exactly to the tick of the retry, so a longer delay would show. A failed ASSERT leaves just
    // this lambda.
    const auto fail_for_good = [&](std::size_t index) {
        for (u32 failures = 1; failures < 15; ++failures) {
            small.pipes[index]->fail();
            small.connect_dispatch();
            ASSERT_TRUE(small.wrapper(index).is_idle());
            engine.advance(small.wrapper(index).get_can_conn_tick() - tick_count());
            small.connect_dispatch();
            ASSERT_EQ(small.wrapper(index).get_connect_state(), CONNECT_WAITING);
            small.wrapper(index).open();
        }
        small.pipes[index]->fail();
        small.connect_dispatch();
    };
    fail_for_good(0);
    // The resource is kept while its second pipe is left and is given up with that one.
    EXPECT_EQ(node.pipes_retired, 1U);
    EXPECT_FALSE(node.abandoned);
    fail_for_good(1);
    EXPECT_TRUE(node.abandoned);
}

TEST_F(small_file_connections, origin_and_passive_sources_have_limits_of_their_own) {
    small_task small(engine, 1000, {{.kind = peer}});
    host::resource& caller = small.pipes[0]->source;
    caller.passive = true;
    small.pipes[0]->fail();
    host::resource& origin = small.task.add_resource(http);
    origin.origin = true;
    small.frame.connect_pipe(origin).fail();

    // Both sources have failed once, far from fifteen times. The passive one is given up with a
    // count of 0, the origin at 1.
    small.frame.retry.count = 0;
    small.connect_dispatch();
    EXPECT_TRUE(caller.abandoned);
    EXPECT_FALSE(origin.abandoned);
    small.frame.retry.count = 1;
    small.connect_dispatch();
    EXPECT_TRUE(origin.abandoned);
}

TEST_F(small_file_connections, pipes_are_opened_at_once_in_the_first_five_seconds) {
    download& file = add_download(1000 * KiB);
    file.bridge->set_link_rank(10);
    file.bridge->SetPermitOverlapDownload(NORMAL_DISPATCH, 1);
    file.bridge->DispatchRanges({});
    const auto is_opened_at_once = [&] { return file.add(http).pipes.at(0)->is_open(); };

    // At 4999 ms a new server's pipe is open at once, also for a second server at the same tick;
    // at 5000 it is not.
    engine.advance(4999);
    EXPECT_TRUE(is_opened_at_once());
    EXPECT_TRUE(is_opened_at_once());
    engine.advance(1);
    EXPECT_FALSE(is_opened_at_once());
}

} // namespace
} // namespace rangeherd::test
