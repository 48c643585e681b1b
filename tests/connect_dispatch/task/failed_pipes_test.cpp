/*
 * Checks when a failed or silent pipe is retried, when it is given up and when its resource is
 * abandoned with it. The tests make pipes fail, move the engine's clock past a delay or up to its
 * edge, and run the failure phase by hand. The letters of states() follow the order in which the
 * pipes were made. Some tests change to the member variant halfway, to show where its rules
 * differ.
 */
#include "tests/connect_dispatch/task/phase_test.h"

namespace rangeherd::test {
namespace {

class failed_pipes : public phase_test {
protected:
    // Makes a pipe that has failed so many times and now lies idle. It is put back to connecting
    // before each failure, so that each one strikes a pipe that is still making its connection.
    host::pipe& failed(u32 times, host::resource& on) {
        host::pipe& pipe = frame.create_pipe(on);
        for (; times > 0; --times) {
            wrapper(pipe).set_state(TL_CONNECTING);
            pipe.fail();
        }
        wrapper(pipe).set_state(IDLE);
        return pipe;
    }

    void outwait_retry_delays() { engine.advance(60'000); }
};

TEST_F(failed_pipes, failed_pipe_is_retried_after_its_delay_and_an_idled_one_is_left_alone) {
    host::pipe& dropped = connected(kinds::peer);
    wrapper(dropped).inc_reopen_count();
    dropped.fail();
    wrapper(connected(kinds::peer)).let_pipe_idle();

    engine.advance(4999);
    handle_failures();
    EXPECT_EQ(states(), "ii");

    engine.advance(1);
    handle_failures();
    EXPECT_EQ(states(), "wi");
    EXPECT_EQ(wrapper(dropped).get_reopen_count(), 0U);
    EXPECT_EQ(wrapper(dropped).get_fail_count(), 1U);
}

TEST_F(failed_pipes, resource_loses_its_hopeless_pipes_for_good_and_is_abandoned_with_the_last) {
    for (int others = 0; others < 148; ++others) frame.insert(source(kinds::peer)); // 150 in all allow 13 failures
    host::resource& shaky = source(kinds::http);
    host::resource& dead = source(kinds::http);
    // Thirteen failures reach the limit and twelve do not, so shaky keeps its middle pipe and is
    // not abandoned, though it may create no further ones.
    for (const u32 times : {13, 12, 13}) failed(times, shaky);
    failed(13, dead);

    EXPECT_EQ(handle_failures(), 3U);
    EXPECT_EQ(states(), "-i--");
    EXPECT_FALSE(shaky.abandoned);
    EXPECT_FALSE(frame.wrapper_of(shaky)->can_create_pipe());
    EXPECT_TRUE(dead.abandoned);
}

TEST_F(failed_pipes, origin_server_goes_by_its_own_retry_count) {
    host::resource& origin = source(kinds::http);
    origin.origin = true;
    failed(40, origin);

    // The same 40 failures meet each setting: 0 sets no limit, 41 is not reached and 40 is. The
    // check at the top judges the round before.
    for (const u32 retry_count : {0, 41, 40}) {
        EXPECT_FALSE(origin.abandoned);
        status.settings._original_retry_count = retry_count;
        handle_failures();
    }
    EXPECT_TRUE(origin.abandoned);
}

TEST_F(failed_pipes, passive_resource_is_abandoned_at_its_first_failure) {
    host::pipe& pipe = connected(kinds::peer);
    pipe.source.passive = true;
    handle_failures();
    EXPECT_FALSE(pipe.source.abandoned);

    pipe.fail();
    EXPECT_EQ(handle_failures(), 0U);
    EXPECT_TRUE(pipe.source.abandoned);
}

TEST_F(failed_pipes, silent_server_is_closed_and_retried_if_it_can_reconnect) {
    constexpr i32 rtsp = 2;
    // The peer and the last server, which cannot reconnect, stay connected through the same
    // silence that idles the others.
    for (const i32 kind : {kinds::http, kinds::ftp, rtsp, kinds::peer, kinds::http}) at_speed(1000, connected(kind));
    engine.pipes.all().back().can_reconnect = false;
    flow(1);

    engine.advance(10'001);
    handle_failures();
    EXPECT_EQ(states(), "iiiCC");
    EXPECT_EQ(wrapper(engine.pipes.all().front()).get_pipe_idle_cause(), LONGTIME_NO_DATA);

    outwait_retry_delays();
    handle_failures();
    EXPECT_EQ(states(), "wwwCC");
}

TEST_F(failed_pipes, member_reconnects_only_http_and_ftp_servers) {
    become_member();
    constexpr i32 rtsp = 2;
    for (const i32 kind : {kinds::http, kinds::ftp, rtsp}) at_speed(1000, connected(kind));
    flow(1);

    engine.advance(10'001);
    handle_failures();
    EXPECT_EQ(states(), "iiC");
}

TEST_F(failed_pipes, full_line_holds_retries_back_while_anything_moves_but_not_a_members_accelerated_cdn) {
    // The pointer to member sets one flag at a time, so each trouble is shown to hold a retry back
    // by itself. The terrible state then stays set to the end of the test.
    for (bool network_status::*trouble :
         {&network_status::_global_reach_down_speed_limit, &network_status::_global_network_state_terrible}) {
        status.network = {};
        status.network.*trouble = true;
        failed(1, source(kinds::accelerated_cdn));
        outwait_retry_delays();
        handle_failures();
    }
    failed(1, source(kinds::cdn));
    outwait_retry_delays();
    EXPECT_EQ(states(), "iii");

    become_member();
    handle_failures();
    EXPECT_EQ(states(), "wwi");

    // A speed of 0 lifts the hold although the network is still marked terrible, so the plain cdn
    // is retried too.
    status.speeds._curr_download_speed = 0;
    handle_failures();
    EXPECT_EQ(states(), "www");
}

TEST_F(failed_pipes, only_the_member_never_gives_up_an_accelerated_cdn) {
    host::resource& first = failed(15, source(kinds::accelerated_cdn)).source;
    handle_failures();
    EXPECT_TRUE(first.abandoned);

    become_member();
    host::resource& second = failed(15, source(kinds::accelerated_cdn)).source;
    handle_failures();
    EXPECT_FALSE(second.abandoned);
}

TEST_F(failed_pipes, host_may_remove_a_doomed_resource_from_inside_the_abandoning_of_another) {
    host::resource& first = failed(15, source(kinds::peer)).source;
    host::resource& second = failed(15, source(kinds::peer)).source;
    // The removal comes while the phase is still at work, so it must not go on with what it
    // gathered about the second resource before.
    first.on_abandon = [&](host::resource&) { frame.wrappers.remove_resource(&second); };

    handle_failures();
    EXPECT_EQ(states(), "--");
    EXPECT_FALSE(second.abandoned);
}

} // namespace
} // namespace rangeherd::test
