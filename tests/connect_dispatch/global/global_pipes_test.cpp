// Which pipes a global tick opens, closes and favours, as the engine sees it.
#include "tests/connect_dispatch/global/global_test.h"

namespace rangeherd::test {
namespace {

using global_opening = global_test;
using global_closing = global_test;
using global_reentry = global_test;
using best_peers = global_test;

TEST_F(global_opening, tasks_share_the_udt_room_and_other_pipes_are_free_of_it) {
    connected(add_task(), 4, udt);
    std::vector<host_pipes> budgeted(3);
    for (host_pipes& pipes : budgeted) pipes = waiting(add_task(), 3, udt);
    const host_pipes tcp_peers = waiting(downloads[1], 3, tcp);
    const host_pipes udt_torrent_peers = waiting(downloads[1], 3, udt, host::kinds::bt);
    limit_connections(10);

    tick();

    for (const host_pipes& pipes : budgeted) EXPECT_EQ(opened(pipes), "xx.");
    EXPECT_EQ(opened(tcp_peers), "xxx");
    EXPECT_EQ(opened(udt_torrent_peers), "xxx");
}

TEST_F(global_opening, earlier_tasks_get_the_room_when_it_does_not_go_round) {
    connected(add_task(), 4, udt);
    host_pipes first_of_each;
    host_pipes second_of_each;
    for (int i = 0; i < 8; ++i) {
        const host_pipes pipes = waiting(add_task(), 2, udt);
        first_of_each.push_back(pipes[0]);
        second_of_each.push_back(pipes[1]);
    }
    limit_connections(10);

    tick();

    EXPECT_EQ(opened(first_of_each), "xxxxxx..");
    EXPECT_EQ(opened(second_of_each), "........");
}

TEST_F(global_opening, the_best_scores_open_first_and_a_pipe_without_udt_room_passes_its_turn) {
    engine.settings.set("global_dispatcher", "max_open_count_each_task", 4);
    engine.settings.set("dispatch_config", "bt_peer_default_score", 1);
    engine.settings.set("dispatch_config", "emule_peer_default_score", 2);
    engine.settings.set("dispatch_config", "peer_default_score", 3);
    download& task = add_task();
    add_task();
    add_task();
    const host_pipes worst = waiting(task, 2, tcp, host::kinds::bt);
    const host_pipes middling = waiting(task, 2, tcp, host::kinds::emule);
    const host_pipes best = waiting(task, 3, udt);
    limit_connections(1);

    tick();

    EXPECT_EQ(opened(best), "x..");
    EXPECT_EQ(opened(middling), "xx");
    EXPECT_EQ(opened(worst), "x.");
}

TEST_F(global_opening, the_cap_of_a_lone_task_grows_with_every_tick_and_starts_anew_after_init) {
    for (int run = 0; run < 2; ++run) {
        const host_pipes pipes = waiting(add_task(), 90, tcp);
        tick();
        EXPECT_EQ(opened(pipes).find('.'), 30U);
        tick();
        EXPECT_EQ(opened(pipes).find('.'), 30U + 50U);
        stop();
    }
}

TEST_F(global_opening, a_huge_cap_does_not_wrap_round_to_nothing) {
    engine.settings.set("global_dispatcher", "max_open_count_each_task", i64{all_ones} - 19);
    const host_pipes pipes = waiting(add_task(), 2, tcp);
    tick();
    EXPECT_EQ(opened(pipes), "xx");
}

TEST_F(global_opening, the_end_of_a_tcp_connect_opens_more_unless_a_tick_has_just_run) {
    download& task = add_task();
    const host_pipes connecting = waiting(task, 2, tcp);
    tick();
    const host_pipes next = waiting(task, 1, tcp);

    engine.advance(100);
    connecting[0]->connect();
    EXPECT_EQ(opened(next), ".");

    engine.advance(1);
    connecting[1]->connect();
    EXPECT_EQ(opened(next), "x");

    const host_pipes forced = waiting(task, 1, tcp);
    global().try_do_dispatch(true);
    EXPECT_EQ(opened(forced), "x");
}

TEST_F(global_closing, udt_excess_costs_each_task_its_share_of_sources) {
    const host_pipes first = connected(add_task(), 8, udt);
    const host_pipes second = connected(add_task(), 7, udt);
    const host_pipes held_back = waiting(downloads[0], 1, udt);
    limit_connections(10);

    tick();
    EXPECT_EQ(abandoned(first), "xx......");
    EXPECT_EQ(abandoned(second), "xx.....");

    tick(2);
    EXPECT_EQ(abandoned(first), "xxx.....");
    EXPECT_EQ(abandoned(second), "xx.....");
    EXPECT_EQ(opened(held_back), ".");
}

TEST_F(global_closing, the_tcp_limit_idles_peers_but_only_beside_a_udt_limit_and_the_optimisation) {
    const host_pipes servers = connected(add_task(), 2, tcp, host::kinds::http);
    downloads[0].bridge->set_link_rank(0); // no peer is reserved
    const host_pipes peers = connected(downloads[0], 8, tcp);

    limit_connections(no_limit, 5);
    tick();
    limit_connections(100, 5);
    set_env("enable_connection_optimization", 2);
    tick();
    EXPECT_EQ(closed(peers), "........");

    set_env("enable_connection_optimization", 1);
    tick();
    EXPECT_EQ(closed(peers), "xxx.....");
    EXPECT_EQ(abandoned(peers), "........");
    EXPECT_EQ(closed(servers), "..");
}

// Among pipes that have shown no speed, the one connected longest without a byte is idled first, passive or not.
TEST_F(global_closing, over_the_tcp_budget_the_longest_wait_for_a_byte_goes_first) {
    const struct {
        const char* name;
        bool is_early_one_passive;
        u64 early_one_received; // before the late one connects
        bool is_late_one_passive;
        const char* closed; // early, late
    } cases[] = {
        {"a caller that has sent nothing gives way to a pipe of our own", true, 0, false, "x."},
        {"a pipe of our own that has sent nothing gives way to a caller", false, 0, true, "x."},
        {"one that has begun to send stays", false, 1, false, ".x"},
    };
    for (const auto& expected : cases) {
        download& task = add_task();
        task.bridge->set_link_rank(0); // no peer is reserved
        host::resource& source = add_source(task);
        host::pipe& early = add_connected(task, source, tcp);
        source.passive = expected.is_early_one_passive;
        if (expected.early_one_received > 0) {
            task.bridge->DispatchRanges({});
            early.receive({early.next_work().value().pos, expected.early_one_received});
        }
        engine.advance(interval / 2);
        host::pipe& late = *connected(task, 1, tcp).front();
        late.source.passive = expected.is_late_one_passive;
        limit_connections(100, 1);

        tick();

        EXPECT_EQ(closed({&early, &late}), expected.closed) << expected.name;
        stop();
        limit_connections(no_limit);
    }
}

TEST_F(global_closing, unmeasured_pipes_go_first_and_then_the_least_by_priority_times_speed) {
    download& task = add_task();
    const struct {
        u8 priority;
        u32 speed;
    } sources[] = {{10, 30 * KiB}, {100, 10 * KiB}, {10, 20 * KiB}};
    host_pipes pipes;
    for (const auto& [priority, speed] : sources) {
        host::resource& source = task.task.add_resource(host::kinds::peer);
        source.use_priority = priority;
        source.passive = true;
        pipes.push_back(&add_connected(task, task.insert(source), udt));
    }
    for (int second = 0; second < 20; ++second) {
        task.bridge->DispatchRanges({});
        engine.advance(ms_per_second);
        for (std::size_t i = 0; i < pipes.size(); ++i)
            pipes[i]->receive({pipes[i]->next_work().value().pos, sources[i].speed});
    }
    pipes.push_back(connected(task, 1, udt).front());

    limit_connections(3);
    tick();
    EXPECT_EQ(abandoned(pipes), "...x");
    limit_connections(2);
    tick();
    EXPECT_EQ(abandoned(pipes), "..xx");
    limit_connections(1);
    tick();
    EXPECT_EQ(abandoned(pipes), "x.xx");
}

TEST_F(global_closing, the_other_pipes_of_an_abandoned_source_are_passed_over_without_counting) {
    download& task = add_task();
    host::resource& shared = add_source(task);
    for (const transport over : {udt, udt, tcp}) add_connected(task, shared, over);
    const host_pipes udt_pipes = connected(task, 2, udt);
    const host_pipes tcp_pipes = connected(task, 2, tcp);
    limit_connections(2, 2);

    tick();

    EXPECT_TRUE(shared.abandoned);
    EXPECT_EQ(abandoned(udt_pipes), "x.");
    EXPECT_EQ(closed(tcp_pipes), "x.");
}

TEST_F(global_closing, an_early_tick_abandons_no_source) {
    download& task = add_task();
    const host_pipes connecting = waiting(task, 1, tcp);
    tick();
    const host_pipes udt_pipes = connected(task, 2, udt);
    const host_pipes tcp_pipes = connected(task, 2, tcp);
    limit_connections(1, 1);

    engine.advance(interval / 2);
    connecting[0]->connect();
    EXPECT_EQ(closed(tcp_pipes), "x.");
    EXPECT_EQ(abandoned(udt_pipes), "..");

    engine.advance(interval / 2);
    EXPECT_EQ(abandoned(udt_pipes), "x.");
}

TEST_F(global_closing, a_passive_peer_is_refused_at_the_udt_limit_of_all_tasks) {
    connected(add_task(), 1, udt);
    connected(add_task(), 1, udt);
    download& task = add_task();
    plugin.dispatcher().SetMaxUdtConnectionCount(2);
    host::pipe& caller = add_source(task).accept_pipe();

    EXPECT_EQ(task.bridge->InsertPassivePipe(&caller), S_FALSE);
    connected(task, 1, udt, host::kinds::bt);

    plugin.dispatcher().SetMaxUdtConnectionCount(4);
    EXPECT_EQ(task.bridge->InsertPassivePipe(&caller), S_OK);
}

TEST_F(global_reentry, a_tick_asked_for_from_inside_open_is_dropped) {
    download& task = add_task();
    const host_pipes first = waiting(task, 1, tcp);
    host_pipes late;
    first[0]->on_open = [&](host::pipe& pipe) {
        late = waiting(task, 1, tcp);
        pipe.connect();
        global().try_do_dispatch(true);
    };

    tick();
    EXPECT_EQ(opened(late), ".");
    tick();
    EXPECT_EQ(opened(late), "x");
}

TEST_F(global_reentry, the_host_may_remove_pipes_sources_and_tasks_from_inside_open) {
    const host_pipes own = waiting(add_task(), 5, tcp);
    const host_pipes released = waiting(add_task(), 1, tcp);
    const host_pipes last = waiting(add_task(), 1, tcp);
    com_ptr<IDispatcherBridge>& bridge = downloads[0].bridge;
    own[0]->on_open = [&](host::pipe&) {
        bridge->RemoveOutterPipe(own[1]);
        bridge->RemoveResource(&own[2]->source);
        downloads[1].bridge.reset();
        for (int i = 0; i < 20; ++i) add_task();
    };
    own[3]->on_open = [&](host::pipe&) { bridge.reset(); };

    tick();

    EXPECT_EQ(opened(own), "x..x.");
    EXPECT_EQ(opened(released), ".");
    EXPECT_EQ(opened(last), "x");
}

TEST_F(global_reentry, the_host_may_release_the_task_from_inside_close) {
    for (const transport over : {udt, tcp}) {
        const host_pipes released = connected(add_task(), 4, over);
        const host_pipes other = connected(add_task(), 4, over);
        released[0]->on_close = [&](host::pipe&) { downloads[0].bridge.reset(); };
        limit_connections(4, 4);

        tick();

        EXPECT_EQ(closed(other), "xx..") << over;
        stop();
        limit_connections(no_limit);
    }
}

TEST_F(best_peers, hyper_speed_mode_goes_to_the_best_waiting_pipes_of_all_tasks_up_to_its_limit) {
    engine.statistics.set("global_dispatcher", "hyper_speed_mode_pipe_limit", 3);
    const auto capable = [](download& owner, u8 priority, u8 level) {
        host::resource& source = add_source(owner);
        source.use_priority = priority;
        source.level = level;
        source.new_pipes.hyper_speed = false;
        return &add_waiting(owner, source, udt);
    };
    const auto is_hyper = [](const host::pipe& pipe) { return pipe.hyper_speed == true; };
    download& first = add_task();
    download& second = add_task();
    connected(first, 1, udt).front()->hyper_speed = true;
    waiting(first, 2, udt);

    const host_pipes pipes{capable(first, 50, 1), capable(first, 30, 2), capable(second, 70, 1)};
    tick();
    EXPECT_EQ(marks(pipes, is_hyper), ".xx");

    const host_pipes late{capable(second, 200, 1)};
    tick();
    EXPECT_EQ(opened(late), "x");
    EXPECT_EQ(marks(late, is_hyper), ".");
}

// Tasks with peers that keep sending and peers that hold nothing they need.
class busy_task : public global_test {
protected:
    static host_pipes holding_nothing(download& owner, std::size_t count, transport over, bool is_waiting) {
        host_pipes pipes(count);
        for (host::pipe*& pipe : pipes) {
            host::resource& source = add_source(owner);
            source.holds.clear();
            source.new_pipes.on_open = [](host::pipe& opened) { opened.connect(); };
            pipe = is_waiting ? &add_waiting(owner, source, over) : &add_connected(owner, source, over);
        }
        return pipes;
    }
    static host_pipes workless(download& owner, std::size_t count, transport over) {
        return holding_nothing(owner, count, over, false);
    }
    static host_pipes newcomers(download& owner, std::size_t count, transport over) {
        return holding_nothing(owner, count, over, true);
    }

    void run(download& owner, const host_pipes& busy, u32 seconds) {
        for (u32 second = 0; second < seconds; ++second) {
            owner.bridge->DispatchRanges({});
            for (host::pipe* pipe : busy) pipe->receive({pipe->next_work().value().pos, 10 * KiB});
            engine.advance(ms_per_second);
        }
    }
};

// However long peers go without work or data, they hold their places while their task gets data.
TEST_F(busy_task, peers_without_work_or_data_keep_their_udt_places) {
    const struct {
        const char* name;
        u32 udt_limit;
        std::size_t workless_peers;
        u32 seconds_before; // the newcomers come
        std::size_t newcomer_count;
        u32 seconds_after;
        const char* opened;
    } cases[] = {
        {"newcomers that hold nothing fill the room once", 2, 0, 0, 4, 300, "x..."},
        {"a peer without work for a minute leaves no room", 3, 1, 61, 3, 2, "x.."},
        {"a newcomer waits while a peer has nothing to give", 2, 1, 0, 1, 70, "."},
    };
    for (const auto& expected : cases) {
        download& task = add_task();
        const host_pipes busy = connected(task, 1, udt);
        const host_pipes idle_peers = workless(task, expected.workless_peers, udt);
        limit_connections(expected.udt_limit);
        run(task, busy, expected.seconds_before);
        const host_pipes waiting_peers = newcomers(task, expected.newcomer_count, udt);

        run(task, busy, expected.seconds_after);

        EXPECT_EQ(opened(waiting_peers), expected.opened) << expected.name;
        EXPECT_EQ(abandoned(idle_peers), std::string(idle_peers.size(), '.')) << expected.name;
        stop();
        limit_connections(no_limit);
    }
}

TEST_F(busy_task, a_passive_peer_is_refused_while_a_peer_without_work_holds_a_udt_place) {
    download& task = add_task();
    const host_pipes busy = connected(task, 1, udt);
    workless(task, 1, udt);
    plugin.dispatcher().SetMaxUdtConnectionCount(2);
    run(task, busy, 61);
    host::resource& source = add_source(task);
    source.new_pipes.udt = true;
    host::pipe& caller = source.accept_pipe();

    EXPECT_EQ(task.bridge->InsertPassivePipe(&caller), S_FALSE);
}

TEST_F(busy_task, an_unmeasured_peer_without_work_is_idled_over_the_tcp_budget) {
    download& task = add_task();
    task.bridge->set_link_rank(0); // no peer is reserved
    const host_pipes busy = connected(task, 2, tcp);
    const host_pipes idle_peer = workless(task, 1, tcp);
    run(task, busy, 61);
    limit_connections(100, 2);

    tick();

    EXPECT_EQ(closed(busy), "..");
    EXPECT_EQ(closed(idle_peer), "x");
}

// A task without data for a minute, whose places are held by peers that have nothing left to give.
TEST_F(busy_task, a_task_without_data_frees_the_place_of_a_peer_without_work_or_data) {
    enum class upload { none, sent, by_the_host };
    const struct {
        const char* name;
        transport over;
        upload to_holder;
        std::size_t holders;
        std::size_t newcomers;
        const char* closed; // of the holders
        const char* abandoned;
        bool trades = false;     // and so reserves its few peers
        const char* opened = ""; // of the newcomers, when not as the holders were closed
    } cases[] = {
        {"a udt place", udt, upload::none, 1, 1, "x", "."},
        {"a tcp place", tcp, upload::none, 1, 1, "x", "."},
        {"a reserved one", udt, upload::none, 1, 1, "x", ".", true},
        {"not one that we upload to", udt, upload::sent, 1, 1, ".", "."},
        {"not one the host sees us upload to", udt, upload::by_the_host, 1, 1, ".", "."},
        {"not a reserved one the host sees us upload to", udt, upload::by_the_host, 1, 1, ".", ".", true},
        {"none while nothing waits", udt, upload::none, 1, 0, ".", "."},
        {"none over the limit, which the closers end", udt, upload::none, 2, 0, "x.", "x."},
        {"a tcp place beyond the limit, which reserved holders keep from the closer", tcp, upload::none, 2, 1, "x.",
         "..", true, "x"},
    };
    for (const auto& expected : cases) {
        download& task = add_task();
        if (!expected.trades) task.bridge->set_link_rank(0); // no peer is reserved, nor does the task trade
        const host_pipes holders = workless(task, expected.holders, expected.over);
        if (expected.to_holder == upload::by_the_host) holders[0]->upload_speed = KiB;
        if (expected.trades) tick(); // reserves the holder
        for (int second = 0; second < 61; ++second) {
            if (expected.to_holder == upload::sent) holders[0]->raise(&IDataPipeEvents::OnSendData, u64{0}, u64{KiB});
            engine.advance(ms_per_second);
        }
        limit_connections(1, 1);
        const host_pipes newcomers = busy_task::newcomers(task, expected.newcomers, expected.over);

        tick(2);

        EXPECT_EQ(closed(holders), expected.closed) << expected.name;
        EXPECT_EQ(abandoned(holders), expected.abandoned) << expected.name;
        const char* newcomers_opened = *expected.opened ? expected.opened : expected.newcomers ? expected.closed : "";
        EXPECT_EQ(opened(newcomers), newcomers_opened) << expected.name;
        EXPECT_EQ(closed(newcomers), std::string(expected.newcomers, '.')) << expected.name;
        stop();
        limit_connections(no_limit);
    }
}

// A caller that is not a P2P peer is adopted over the UDT budget, until a task without data has a peer it has not
// tried waiting for the place.
TEST_F(busy_task, a_task_without_data_keeps_the_udt_place_for_an_untried_peer) {
    const struct {
        const char* name;
        bool has_data;
        transport waiter;
        transport caller;
        HRESULT answer;
    } cases[] = {
        {"a task that gets data adopts it", true, udt, udt, S_OK},
        {"a task without data keeps the place", false, udt, udt, S_FALSE},
        {"not for a peer that waits for tcp", false, tcp, udt, S_OK},
        {"not from a caller over tcp", false, udt, tcp, S_OK},
    };
    for (const auto& expected : cases) {
        download& task = add_task();
        task.bridge->set_link_rank(0);
        const host_pipes busy = connected(task, 1, udt);
        limit_connections(1);
        newcomers(task, 1, expected.waiter);
        for (u32 second = 0; second < 61; ++second) {
            task.bridge->DispatchRanges({});
            if (expected.has_data) busy[0]->receive({busy[0]->next_work().value().pos, 10 * KiB});
            engine.advance(ms_per_second);
        }
        host::resource& source = add_source(task, host::kinds::bt);
        source.new_pipes.udt = expected.caller == udt;

        EXPECT_EQ(task.bridge->InsertPassivePipe(&source.accept_pipe()), expected.answer) << expected.name;
        stop();
        limit_connections(no_limit);
    }
}

// Earlier tasks take a free UDT place first, so freeing one would only hand it on, and the next tick another.
TEST_F(busy_task, a_task_without_data_frees_no_udt_place_that_an_earlier_task_waits_for) {
    download& earlier = add_task();
    download& starved = add_task();
    earlier.bridge->set_link_rank(0);
    starved.bridge->set_link_rank(0);
    const host_pipes holder = workless(starved, 1, udt);
    limit_connections(1);
    engine.advance(61 * ms_per_second);
    const host_pipes earlier_newcomer = newcomers(earlier, 1, udt);
    const host_pipes newcomer = newcomers(starved, 1, udt);

    tick(2);

    EXPECT_EQ(closed(holder), ".");
    EXPECT_EQ(opened(earlier_newcomer), ".");
    EXPECT_EQ(opened(newcomer), ".");
}

// A TCP limit of one picks every peer but the last for closing, and only a reservation saves it.
class reservation : public global_test {
protected:
    explicit reservation(u32 start_tick = host::engine::default_start_tick) : global_test(start_tick) {}

    host_pipes traders(u32 min, u32 max, const std::vector<u32>& upload_kib) {
        engine.statistics.set("global_dispatcher", "min_reserve_tracker_peer", i64{min});
        engine.statistics.set("global_dispatcher", "max_reserve_tracker_peer", i64{max});
        download& task = add_download(file_size, BT_TASK);
        host_pipes pipes = connected(task, upload_kib.size(), tcp, host::kinds::bt);
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            pipes[i]->seed = false;
            pipes[i]->upload_speed = upload_kib[i] * KiB;
        }
        connected(task, 1, tcp, host::kinds::bt);
        return pipes;
    }
};

TEST_F(reservation, keeps_the_best_traders_and_more_of_them_while_their_uploads_are_worth_it) {
    const struct {
        const char* name;
        u32 min, max;
        std::vector<u32> upload_kib;
        const char* closed;
    } cases[] = {
        {"up to the minimum, whatever they upload", 2, 5, {0, 0, 0}, "..x"},
        {"while the average holds", 2, 5, {1, 15, 2, 20, 3}, "x...."},
        {"up to the maximum", 2, 5, {50, 60, 70, 40, 80, 90, 30}, "...x..x"},
        {"a maximum below the minimum", 6, 5, {1, 2, 3, 4, 5, 6, 7}, "x......"},
    };
    for (const auto& expected : cases) {
        const host_pipes pipes = traders(expected.min, expected.max, expected.upload_kib);
        limit_connections(100, 1);
        tick();
        EXPECT_EQ(closed(pipes), expected.closed) << expected.name;
        stop();
    }
}

class reservation_at_the_wrap : public reservation {
protected:
    reservation_at_the_wrap() : reservation(all_ones - 3 * interval + 100) {}
};

TEST_F(reservation_at_the_wrap, is_renewed_only_after_its_interval) {
    const host_pipes pipes = traders(2, 5, {3, 2, 1});
    tick();
    pipes[2]->upload_speed = 4 * KiB;

    limit_connections(100, 2); // picks the first two
    tick(2);
    EXPECT_EQ(closed(pipes), "...");
    tick();
    EXPECT_EQ(closed(pipes), ".x.");
}

} // namespace
} // namespace rangeherd::test
