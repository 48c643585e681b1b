/*
 * Checks which pipes an opening pass creates, which rested ones it resumes, and in what order. A
 * test fills the frame with resources and rested pipes, sets the orders and calls open(), which
 * surveys both before it acts. Each call starts from the full orders again, so two calls with time
 * between them show what the longer rest changes. A resumed pipe changes its letter in states(),
 * while a new one adds a letter at the end.
 */
#include "tests/connect_dispatch/task/phase_test.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

class open_pipes : public phase_test {
protected:
    host::resource& known(i32 kind) {
        return static_cast<host::resource&>(*frame.insert(source(kind)).get_inner_res());
    }

    // The pipes flow together before the first is laid to rest, so each has a measured speed and
    // they begin to rest at the same moment.
    void rest_pipes_of(std::initializer_list<u32> speeds) {
        std::vector<host::pipe*> pipes;
        for (const u32 speed : speeds) pipes.push_back(&at_speed(speed, connected(kinds::peer)));
        flow();
        for (const host::pipe* pipe : pipes) wrapper(*pipe).let_pipe_idle();
    }

    void order_recovery(u32 count) {
        orders._is_in_speed_recover_mode = true;
        orders._speed_recover_mode_to_open_pipe_count = count;
    }
};

TEST_F(open_pipes, each_resource_in_turn_takes_what_it_can_and_a_forced_one_gets_a_pipe_on_top) {
    host::resource& mirror = known(kinds::http);
    host::resource& peer = known(kinds::peer);
    host::resource& forced = known(kinds::http);
    forced.forced = true;
    host::resource& origin = source(kinds::http);
    origin.origin = true;
    frame.insert(origin);

    // The origin leads although it was inserted last and takes 5, the mirror gets the other 2 and
    // nothing is left for the peer. The forced server's pipe makes eight.
    orders._new_pipe_count = 7;
    open();
    EXPECT_EQ(states(), "wwwwwwww");
    EXPECT_EQ(origin.pipes.size(), 5U);
    EXPECT_EQ(mirror.pipes.size(), 2U);
    EXPECT_EQ(peer.pipes.size(), 0U);
    EXPECT_EQ(forced.pipes.size(), 1U);
}

TEST_F(open_pipes, slow_mirror_gets_few_pipes_but_a_slow_origin_all_its_threads) {
    host::resource& origin = source(kinds::http);
    origin.origin = true;
    at_speed(1000, frame.connect_pipe(origin));
    const host::resource& fast = at_speed(100'000, connected(kinds::http)).source;
    const host::resource& slow = at_speed(1000, connected(kinds::http)).source;
    flow();

    // The new pipes come to 4, 9 and 1, or 14 of the 30 ordered, so each server is stopped by its
    // own limit and not by the order.
    orders._new_pipe_count = 30;
    open();
    EXPECT_EQ(origin.pipes.size(), 5U);
    EXPECT_EQ(fast.pipes.size(), 10U);
    EXPECT_EQ(slow.pipes.size(), 2U);
}

TEST_F(open_pipes, ordinary_task_of_unknown_size_uses_servers_only_unless_it_is_a_members) {
    task.file_size = 0;
    const host::resource& server = known(kinds::http);
    const host::resource& first = known(kinds::cdn);
    orders._new_pipe_count = 20;
    open();
    EXPECT_EQ(server.pipes.size(), 10U);
    EXPECT_EQ(first.pipes.size(), 0U);

    task.type = EMULE_TASK;
    open();
    EXPECT_EQ(first.pipes.size(), 1U);

    task.type = ORDINARY_TASK;
    become_member();
    const host::resource& second = known(kinds::cdn);
    open();
    EXPECT_EQ(second.pipes.size(), 1U);
}

TEST_F(open_pipes, best_rested_pipes_are_resumed_before_any_is_created) {
    rest_pipes_of({5000, 9000, 7000, 8000});
    // The fastest pipe counts as reopened once and the next fastest cannot serve ranges. Both need
    // a longer rest, so at 180 s the pipe of 7000 goes first.
    wrapper(engine.pipes.all()[1]).inc_reopen_count();
    engine.pipes.all()[3].supports_ranges = false;
    known(kinds::peer);
    orders._new_pipe_count = 1;

    engine.advance(180'000);
    open();
    EXPECT_EQ(states(), "iiwi");
    EXPECT_EQ(wrapper(engine.pipes.all()[2]).get_reopen_count(), 1U);

    engine.advance(30'000);
    open();
    EXPECT_EQ(states(), "iwwi");

    orders._new_pipe_count = 3;
    // At 299'999 ms the pipe without ranges is 1 ms short of its 300 s, so the order goes to the
    // pipe of 5000 and a new one.
    engine.advance(89'999);
    open();
    EXPECT_EQ(states(), "wwwiw");

    engine.advance(1);
    open();
    EXPECT_EQ(states(), "wwwww");
}

TEST_F(open_pipes, recovery_creates_first_and_makes_up_the_rest_from_pipes_that_have_hardly_rested) {
    rest_pipes_of({5000, 9000, 7000});
    known(kinds::peer);
    // Recovery goes by its own count, so 3 pipes are opened and not 10: a new one, then those of
    // 9000 and 7000.
    orders._new_pipe_count = 10;
    order_recovery(3);
    open();
    EXPECT_EQ(states(), "iwww");
}

TEST_F(open_pipes, forced_resource_waits_out_a_recovery_while_data_still_arrives) {
    at_speed(100'000, connected(kinds::peer));
    flow();
    host::resource& forced = known(kinds::http);
    forced.forced = true;
    order_recovery(0);
    open();
    EXPECT_EQ(forced.pipes.size(), 0U);

    engine.advance(10'000); // nothing arrives
    open();
    EXPECT_EQ(forced.pipes.size(), 1U);
}

TEST_F(open_pipes, choosy_task_resumes_only_pipes_of_half_the_best_speed) {
    at_speed(100'000, connected(kinds::peer));
    // Half of 100'000 lies between these two, so the first stays at rest. A pipe of unknown speed
    // is not held to that mark and is resumed.
    rest_pipes_of({48'000, 52'000});
    wrapper(connected(kinds::peer)).let_pipe_idle(); // never measured
    order_recovery(5);
    orders._resume_fast_pipes_only = true;
    open();
    EXPECT_EQ(states(), "Ciww");
}

TEST_F(open_pipes, pipe_of_a_slow_mirror_is_reported_and_resumed_all_the_same) {
    at_speed(99'000, connected(kinds::http));
    const host::pipe& slow = at_speed(1000, connected(kinds::http));
    flow();
    wrapper(slow).let_pipe_idle();
    engine.advance(180'000);

    const log_capture log;
    orders._new_pipe_count = 1;
    open();
    EXPECT_EQ(states(), "Cw");
    EXPECT_EQ(log.count(" _avg_svr_pipe_speed:"), 1U);
    EXPECT_EQ(log.count("resume low speed server in low speed server"), 1U);
}

TEST_F(open_pipes, limit_on_new_usable_servers_cancels_the_order_but_holds_no_pipe_back) {
    const auto add_servers = [&](std::initializer_list<u32> usable_scores) {
        for (const u32 score : usable_scores) {
            host::resource& server = known(kinds::http);
            server.max_pipes = 1;
            server.usable_score = score;
        }
    };
    orders._new_pipe_count = 10;
    add_servers({6, 6, 5});
    EXPECT_EQ(open()._new_pipe_count, 10U);
    add_servers({6, 6, 6, 6});
    // The four further servers bring the order to 0, yet each still gets the one pipe it allows,
    // which makes seven.
    EXPECT_EQ(open()._new_pipe_count, 0U);
    EXPECT_EQ(states(), "wwwwwww");
}

TEST_F(open_pipes, host_may_remove_resources_from_inside_the_creation_of_a_pipe) {
    rest_pipes_of({5000, 9000});
    host::resource& first = known(kinds::peer);
    host::resource& second = known(kinds::peer);
    // A resource still waiting its turn and the faster rested pipe vanish in the middle of the
    // pass, which must then take its second pipe from the slower one.
    first.on_create_pipe = [&](host::pipe&) {
        frame.wrappers.remove_resource(&second);
        frame.wrappers.remove_resource(&engine.pipes.all()[1].source);
    };
    order_recovery(2);
    open();
    EXPECT_EQ(states(), "w-w");
}

} // namespace
} // namespace rangeherd::test
