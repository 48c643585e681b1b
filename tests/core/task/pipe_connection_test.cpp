#include "tests/core/task/wrapper_test.h"
#include "tests/support/invariants.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using pipe_connection = wrapper_test;

TEST_F(pipe_connection, follows_the_host_through_a_connect_and_times_it) {
    host::pipe& pipe = frame->create_pipe(task.add_resource(http));
    data_pipe_wrapper& seen = wrapper(pipe);
    EXPECT_EQ(seen.get_connect_state(), CONNECT_WAITING);

    seen.open();
    pipe.begin_connect();
    engine.advance(30);
    pipe.raise(&IDataPipeEvents::notify_connect_ok);
    EXPECT_EQ(seen.get_connect_state(), TL_CONNECTING);
    EXPECT_EQ(seen.get_connect_time(), unknown_time);
    EXPECT_EQ(frame->early_tick_requests, 1U);

    pipe.raise(&IDataPipeEvents::notify_handshake_begin);
    EXPECT_EQ(seen.get_connect_state(), AL_CONNECTING);
    engine.advance(12);
    pipe.raise(&IDataPipeEvents::notify_handshake_ok);
    EXPECT_TRUE(seen.is_connected());
    EXPECT_EQ(seen.get_connect_time(), 42U);
}

TEST_F(pipe_connection, a_reconnect_goes_through_the_connect_again_and_is_timed_anew) {
    host::resource& source = task.add_resource(http);
    frame->insert(source).try_create_n_pipe(1); // made by the module, so no connect is forgiven its begin
    host::pipe& pipe = *source.pipes[0];
    data_pipe_wrapper& seen = wrapper(pipe);
    seen.open();
    pipe.begin_connect();
    engine.advance(30);
    pipe.finish_connect();
    pipe.receive({0, 1});

    pipe.raise(&IDataPipeEvents::notify_reconnect);
    EXPECT_TRUE(seen.is_connected());
    EXPECT_EQ(seen.get_last_recv_data_tick(), std::nullopt) << "no receive time-out while it connects again";
    pipe.begin_connect();
    EXPECT_EQ(seen.get_connect_state(), TL_CONNECTING);
    engine.advance(50);
    pipe.finish_connect();
    EXPECT_TRUE(seen.is_connected());
    EXPECT_EQ(seen.get_connect_time(), 50U);
    EXPECT_EQ(seen.get_connect_count(), 2U);

    pipe.raise(&IDataPipeEvents::notify_reconnect);
    EXPECT_BROKEN_INVARIANT(seen.notify_connect_ok(), "or after notify_handshake_begin: pipe [");
}

TEST_F(pipe_connection, a_failure_closes_the_pipe_and_names_its_stage) {
    host::pipe& pipe = frame->create_pipe(task.add_resource(peer));
    data_pipe_wrapper& seen = wrapper(pipe);

    seen.open();
    pipe.fail();
    EXPECT_EQ(seen.get_pipe_idle_cause(), TL_CONNECT_FAILED);
    seen.open();
    pipe.raise(&IDataPipeEvents::notify_handshake_begin);
    pipe.fail();
    EXPECT_EQ(seen.get_pipe_idle_cause(), AL_CONNECT_FAILED);
    EXPECT_EQ(seen.get_fail_count(), 2U);

    seen.open();
    pipe.connect();
    pipe.fail();
    EXPECT_EQ(seen.get_pipe_idle_cause(), DATA_TRANSFER_FAILED);
    EXPECT_EQ(seen.get_fail_count(), 1U) << "a handshake forgives the earlier failures";
    EXPECT_TRUE(seen.is_idle());
    EXPECT_EQ(pipe.closes, 3U);
}

TEST_F(pipe_connection, the_retry_delay_depends_on_the_source_and_its_failures) {
    enum trait { plain, origin, same_nat };
    const struct {
        i32 kind;
        trait is;
        u32 wish, failures, delay;
    } cases[] = {
        {http, plain, all_ones, 3, 5000},    {http, plain, all_ones, 4, 10000},
        {http, plain, all_ones, 43, 55000},  {http, plain, all_ones, 60, 60000},
        {emule, plain, all_ones, 60, 80000}, {accelerated_cdn, plain, all_ones, 40, 30000},
        {http, origin, all_ones, 40, 7000},  {peer, same_nat, all_ones, 40, 5000},
        {http, plain, 1000, 4, 10000},       {http, plain, 20000, 4, 20000},
        {http, plain, 300000, 1, 60000},     {emule, plain, 300000, 1, 255000},
    };
    frame->retry.wait_seconds = 7;
    for (const auto& each : cases) {
        host::resource& source = task.add_resource(each.kind);
        source.origin = each.is == origin;
        source.same_nat = each.is == same_nat;
        source.retry_interval_ms = each.wish;
        data_pipe_wrapper& seen = wrapper(frame->create_pipe(source));
        for (u32 i = 0; i < each.failures; ++i) seen.add_timeout_and_delay();
        EXPECT_EQ(seen.get_can_conn_tick() - tick_count(), each.delay) << "case " << &each - cases;
    }
}

TEST_F(pipe_connection, is_no_longer_opened_at_the_retry_limit) {
    const auto opens_out_of_fifty = [&](bool is_origin, u32 origin_retries) {
        frame->retry.count = origin_retries;
        host::resource& source = task.add_resource(http);
        source.origin = is_origin;
        host::pipe& pipe = frame->create_pipe(source);
        for (int i = 0; i < 50; ++i) {
            wrapper(pipe).open();
            if (pipe.is_open()) pipe.fail();
        }
        return std::pair(pipe.opens, frame->wrapper_of(source)->max_pipe_count_can_create());
    };
    // From the fifteenth failure on, each also costs the resource one of its ten pipes.
    EXPECT_EQ(opens_out_of_fifty(false, 18), std::pair(15U, 9U));
    EXPECT_EQ(opens_out_of_fifty(true, 18), std::pair(18U, 6U));
    EXPECT_EQ(opens_out_of_fifty(true, 0), std::pair(50U, 0U));
}

TEST_F(pipe_connection, a_silent_server_gets_more_patience_after_each_time_out) {
    data_pipe_wrapper& server = wrapper(frame->connect_pipe(task.add_resource(http)));
    const data_pipe_wrapper& other = wrapper(frame->connect_pipe(task.add_resource(peer)));
    for (int round = 0; round < 3; ++round) {
        engine.advance(round == 0 ? 5000 : 4999);
        EXPECT_FALSE(server.is_long_time_no_recv_data());
        engine.advance(1);
        EXPECT_TRUE(server.is_long_time_no_recv_data());
        server.add_timeout_and_delay();
    }
    EXPECT_TRUE(server.is_long_time_no_recv_data()) << "three times the limit is the most";
    EXPECT_FALSE(other.is_long_time_no_recv_data());
}

TEST_F(pipe_connection, is_not_let_idle_while_reserved_or_unable_to_come_back) {
    host::pipe& pipe = frame->connect_pipe(task.add_resource(http));
    data_pipe_wrapper& seen = wrapper(pipe);
    pipe.can_reconnect = false;
    seen.let_pipe_idle();
    pipe.can_reconnect = true;
    seen.set_reserved(true);
    seen.let_pipe_idle();
    EXPECT_EQ(pipe.closes, 0U);

    seen.set_reserved(false);
    seen.let_pipe_idle();
    EXPECT_EQ(pipe.closes, 1U);
    EXPECT_EQ(seen.get_pipe_idle_cause(), LET_IDLE);
}

TEST_F(pipe_connection, hyper_speed_mode_lasts_from_the_open_to_the_close) {
    host::pipe& pipe = frame->create_pipe(task.add_resource(peer));
    data_pipe_wrapper& seen = wrapper(pipe);
    EXPECT_FALSE(seen.can_query_hyper_speed_mode());
    pipe.hyper_speed = false;
    seen.set_need_hyper_speed_mode(true);
    seen.open();
    EXPECT_TRUE(seen.is_hyper_speed_mode());
    seen.close();
    EXPECT_EQ(pipe.hyper_speed, false);
    EXPECT_FALSE(seen.need_hyper_speed_mode());
}

TEST_F(pipe_connection, a_pipe_removed_while_it_turns_hyper_speed_is_not_opened) {
    std::array<u32, 3> calls{};
    for (const u32 call : {1U, 2U}) { // the question, then the switch
        host::pipe& pipe = frame->create_pipe(task.add_resource(peer));
        pipe.hyper_speed = false;
        pipe.on_hyper_speed_call = [this, call, &calls](host::pipe& self) {
            if (++calls.at(call) == call) frame->wrappers.remove_outter_pipe(&self);
        };
        const call_scope scope;
        data_pipe_wrapper& seen = wrapper(pipe);
        seen.set_need_hyper_speed_mode(true);
        seen.open();
        EXPECT_EQ(pipe.opens, 0U) << call;
    }
}

TEST_F(pipe_connection, an_adopted_pipe_may_be_in_mid_connect_and_goes_idle_when_it_fails) {
    host::pipe& pipe = frame->create_pipe(task.add_resource(peer));
    data_pipe_wrapper& seen = wrapper(pipe);
    pipe.state = host::pipe::phase::connecting;
    pipe.finish_connect();
    EXPECT_TRUE(seen.is_connected());
    EXPECT_EQ(seen.get_connect_time(), unknown_time);

    frame->refresh(false);
    pipe.fail();
    EXPECT_TRUE(seen.is_idle());
    EXPECT_TRUE(seen.can_download_ranges().empty());
}

TEST_F(pipe_connection, a_connect_without_its_begin_is_forgiven_only_after_a_close) {
    host::resource& source = task.add_resource(http);
    frame->insert(source).try_create_n_pipe(1);
    host::pipe& pipe = *source.pipes[0];
    data_pipe_wrapper& seen = wrapper(pipe);
    seen.open();
    EXPECT_BROKEN_INVARIANT(seen.notify_connect_ok(), "in state 1 TL_CONNECTING");

    seen.close();
    seen.notify_connect_ok();
    seen.open();
    pipe.finish_connect();
    EXPECT_TRUE(seen.is_connected());
    EXPECT_EQ(seen.get_connect_time(), unknown_time);
}

} // namespace
} // namespace rangeherd::test
