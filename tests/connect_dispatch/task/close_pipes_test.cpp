/*
 * Checks which pipes a task gives up in one cycle: choking ones, slow ones, and those that
 * congestion or a terrible network costs it. A test connects pipes at given speeds, lets them flow
 * so that there are figures to judge by, sets the orders and calls close(), which returns how many
 * it counts as closed. states() then shows a character for each pipe in the order they were made:
 * C for connected, i for closed, a dash where the source is gone.
 */
#include "tests/connect_dispatch/task/phase_test.h"

namespace rangeherd::test {
namespace {

class close_pipes : public phase_test {
protected:
    close_pipes() {
        // The tests start with the order to close given and a reserve of one, so that neither
        // hides the rule under test; some change them midway.
        orders._is_to_close_pipe = true;
        orders._to_reserve_pipe_num = 1;
    }

    void add(i32 kind, std::initializer_list<u32> speeds) {
        for (const u32 speed : speeds) at_speed(speed, connected(kind));
    }

    host::pipe& pipe(std::size_t number) const { return engine.pipes.all()[number]; }

    host::pipe& choked(i32 kind) {
        host::resource& peer = source(kind);
        peer.new_pipes.speaks = kind == kinds::bt ? host::protocol::bt : host::protocol::p2p;
        peer.new_pipes.choked_by_peer = true;
        // The choking starts now, so a test can advance the clock by exact times from here. All of
        // new_pipes must be filled in before connect_pipe makes the pipe.
        peer.new_pipes.status_begin_tick = engine.timers.tick();
        return frame.connect_pipe(peer);
    }

    void order_adaption(u32 global_phase_avg_speed) {
        orders._is_in_congestion_mode = true;
        status.speeds._global_phase_avg_speed = global_phase_avg_speed;
    }
};

// In the order made: a choked peer and a choked accelerated CDN go; a pipe that is no seed, a
// reserved one, one not choked, a torrent pipe and a plain CDN stay.
TEST_F(close_pipes, only_an_unreserved_seed_is_dropped_for_choking_too_long) {
    choked(kinds::peer);
    choked(kinds::accelerated_cdn);
    choked(kinds::peer).seed = false;
    wrapper(choked(kinds::peer)).set_reserved(true);
    choked(kinds::peer).choked_by_peer = false;
    choked(kinds::bt);
    connected(kinds::cdn); // knows nothing of choking

    engine.advance(179'999);
    EXPECT_EQ(close(), 0U);
    engine.advance(1);
    EXPECT_EQ(close(), 2U);
    EXPECT_EQ(states(), "iiCCCCC");
}

TEST_F(close_pipes, slow_pipes_go_from_the_worst_up_to_the_first_acceptable_one_and_only_on_order) {
    add(kinds::peer, {500, 100, 1900, 2200, 300, 900'000});
    add(kinds::bt, {200});
    wrapper(pipe(4)).set_reserved(true);
    flow();

    orders._is_to_close_pipe = false;
    EXPECT_EQ(close(), 0U);

    orders._is_to_close_pipe = true;
    // With six peer pipes and a reserve of five, only the slowest goes, the one at 100. The
    // torrent pipe at 200 is left out until the last order below.
    orders._to_reserve_pipe_num = 5;
    EXPECT_EQ(close(), 1U);
    EXPECT_EQ(states(), "CiCCCCC");

    // 500 and 1900 go as well; 300 is reserved, and 2200 is the first one fast enough.
    orders._to_reserve_pipe_num = 1;
    close();
    EXPECT_EQ(states(), "iiiCCCC");

    orders._is_to_close_low_speed_non_p2sp_pipes = true;
    close();
    EXPECT_EQ(states(), "iiiCCCi");
}

TEST_F(close_pipes, one_cycle_gives_away_a_twentieth_of_the_speed_and_no_pipe_above_a_tenth_of_the_fastest) {
    add(kinds::peer, {600, 700, 800, 1100, 10'000});
    flow();

    // A twentieth is 660. Closing 600 stays below it, so 700 goes too; that makes 1300, and 800
    // has to wait for the next cycle.
    close(); // of 13200
    EXPECT_EQ(states(), "iiCCC");
    // 1100 is above a tenth of the fastest, 1000, so even a further cycle leaves it alone.
    close();
    close();
    EXPECT_EQ(states(), "iiiCC");
}

// The total is 103000 and fifteen percent of it 15450. Closing 3000, 5000 and 6000 costs 14000;
// with 7000 it would be 21000. The two pipes left are then just the larger reserve, so the second
// call closes none.
TEST_F(close_pipes, terrible_network_costs_less_than_fifteen_percent_of_the_speed_and_never_the_best_pipe) {
    add(kinds::peer, {5000, 6000, 7000, 82'000});
    add(kinds::emule, {3000});
    flow();
    orders._is_in_net_stat_recovery_mode = true;
    orders._is_in_congestion_mode = true;

    EXPECT_EQ(close(), 3U);
    EXPECT_EQ(states(), "iiCCi");

    tuning._net_stat_recovery_mode_reserve_pipe_num = 2;
    EXPECT_EQ(close(), 0U);
}

// Fifteen percent of 2225000 would let all three slow pipes go. The bound of 153600 stops after
// 70000 + 75000 = 145000.
TEST_F(close_pipes, terrible_network_costs_a_fast_task_less_than_150_kib_per_second) {
    add(kinds::peer, {70'000, 75'000, 80'000, 2'000'000});
    flow();
    orders._is_in_net_stat_recovery_mode = true;
    close();
    EXPECT_EQ(states(), "iiCC");
}

TEST_F(close_pipes, congestion_closes_a_fifth_outside_the_reserve_and_no_more_until_it_has_measured_again) {
    add(kinds::peer, {10'000, 11'000, 12'000, 13'000, 200'000, 210'000});
    flow();
    order_adaption(100'000);
    EXPECT_EQ(close(), 2U);
    EXPECT_EQ(states(), "iiCCCC");

    // The first closing makes the old figures useless: after flow(2) there is no new measurement
    // yet, after the full flow() there is.
    flow(2);
    EXPECT_EQ(close(), 0U);

    flow();
    EXPECT_EQ(close(), 2U);
    EXPECT_EQ(states(), "iiiiCC");
}

TEST_F(close_pipes, congestion_without_a_global_average_starts_new_phases_and_closes_nothing) {
    add(kinds::peer, {1000, 2000, 300'000});
    flow();
    // Makes sure that there is a figure to lose, or the checks for unknown speeds below would
    // prove nothing.
    ASSERT_TRUE(is_known(frame.speed_meter.get_reset_avg_speed()));
    order_adaption(unknown_speed);

    EXPECT_EQ(close(), 0U);
    EXPECT_FALSE(is_known(wrapper(pipe(0)).get_phase_max_speed()));
    EXPECT_FALSE(is_known(frame.speed_meter.get_reset_avg_speed()));
}

// The modes pile up from call to call, and none may look for a slowest or fastest pipe in an empty
// list.
TEST_F(close_pipes, every_mode_copes_with_a_task_without_pipes) {
    EXPECT_EQ(close(), 0U);
    order_adaption(100'000);
    EXPECT_EQ(close(), 0U);
    orders._is_in_net_stat_recovery_mode = true;
    EXPECT_EQ(close(), 0U);
}

// 202 pipes are two over the limit of 200. The two slow ones go, numbers 7 and 9, wherever they
// stand in the list.
TEST_F(close_pipes, torrent_pipes_beyond_the_limit_go_even_without_an_order) {
    for (u32 number = 0; number < 202; ++number)
        at_speed(number == 7 || number == 9 ? 100 : 1000, connected(kinds::bt));
    flow();
    orders._is_to_close_pipe = false;

    EXPECT_EQ(close(), 2U);
    EXPECT_EQ(states(), "CCCCCCCiCi" + std::string(192, 'C'));
    EXPECT_EQ(close(), 0U);
}

TEST_F(close_pipes, host_may_remove_a_later_candidate_from_inside_close) {
    add(kinds::peer, {100, 200, 300, 900'000});
    flow();
    // Runs while the slowest pipe is being closed and takes away the next candidate. That one must
    // be neither touched nor counted, and the third still has its turn.
    pipe(0).on_close = [&](host::pipe&) { frame.wrappers.remove_resource(&pipe(1).source); };

    EXPECT_EQ(close(), 2U);
    EXPECT_EQ(states(), "i-iC");
}

// Two slow accelerated-CDN pipes, the second of them passive, a slow peer and a fast one.
class member_close_pipes : public close_pipes {
protected:
    member_close_pipes() {
        become_member();
        add(kinds::accelerated_cdn, {100, 200});
        add(kinds::peer, {300, 900'000});
        pipe(1).source.passive = true;
        flow();
    }
};

// The count of 3 includes the pipe at 100, which stays connected. The passive one at 200 is really
// closed.
TEST_F(member_close_pipes, slow_accelerated_cdn_stays_but_counts) {
    EXPECT_EQ(close(), 3U);
    EXPECT_EQ(states(), "CiiC");
}

TEST_F(member_close_pipes, accelerated_cdn_outlasts_a_terrible_network_but_counts) {
    orders._is_in_net_stat_recovery_mode = true;
    EXPECT_EQ(close(), 3U);
    EXPECT_EQ(states(), "CiiC");
}

// Unlike in the two tests above, even the passive one stays, and neither is counted.
TEST_F(member_close_pipes, congestion_passes_over_every_accelerated_cdn) {
    order_adaption(100'000);
    EXPECT_EQ(close(), 1U);
    EXPECT_EQ(states(), "CCiC");
}

TEST_F(member_close_pipes, accelerated_cdn_may_choke_for_ever) {
    // Six pipes with a reserve of five leave room for one closing, which the choked peer takes, so
    // no slow pipe goes and blurs the result.
    orders._to_reserve_pipe_num = 5;
    choked(kinds::accelerated_cdn);
    choked(kinds::peer);
    engine.advance(180'000);
    close();
    EXPECT_EQ(states(), "CCCCCi");
}

} // namespace
} // namespace rangeherd::test
