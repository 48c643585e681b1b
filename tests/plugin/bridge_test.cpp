#include "tests/support/invariants.h"
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using bridge = plugin_test;

// Those of the classes that write to the log during one tick.
std::string speakers(host::engine& engine, std::initializer_list<std::string_view> classes) {
    const log_capture log;
    engine.advance(2000);
    std::string found;
    for (const std::string_view name : classes) {
        const auto is_its = [&](const log_capture::line& line) { return line.logger.ends_with(concat("] ", name)); };
        if (std::any_of(log.lines.begin(), log.lines.end(), is_its)) found += name;
    }
    return found;
}

constexpr std::string_view p2p = "normal_dispatcher_imp";
constexpr std::string_view server = "normal_dispatcher_imp2";
constexpr std::string_view small = "small_file_dispatcher_v2";
constexpr std::string_view play = "general_dispatcher";

std::string range_dispatcher(host::engine& engine) { return speakers(engine, {p2p, server, small, play}); }

std::string connector(host::engine& engine) {
    return speakers(engine, {"normal_connect_dispatch", "member_cdn_dispatcher"});
}

u32 pipe_count(const download& one) {
    u32 count = 0;
    one.bridge->GetPipeCount(&count);
    return count;
}

TEST_F(bridge, chooses_the_range_dispatcher_at_these_borders) {
    constexpr i32 rtsp = 2;
    constexpr u64 under = 10 * MiB - 1;
    const struct {
        u32 type;
        u8 rank;
        bool overlap;
        u64 size;
        i32 kind;
        std::string_view chosen;
    } cases[] = {
        {ORDINARY_TASK, 49, true, under, http, small},
        {ORDINARY_TASK, 49, true, under + 1, http, server},
        {ORDINARY_TASK, 49, true, 0, http, server},
        {ORDINARY_TASK, 49, false, under, http, server},
        {ORDINARY_TASK, 49, true, under, rtsp, server},
        {ORDINARY_TASK, 50, true, under, http, server},
        {ORDINARY_TASK, 51, true, under, http, p2p},
        {ORDINARY_TASK, 254, true, under, http, p2p},
        {ORDINARY_TASK, 254, false, under, http, server},
        {ORDINARY_TASK, 255, true, under, http, server},
        {BT_TASK, 0, false, under, bt, p2p},
        {EMULE_TASK, 255, true, under, emule, p2p},
    };
    for (const auto& each : cases) {
        download& one = add_download(each.size, each.type);
        one.bridge->set_link_rank(each.rank);
        one.bridge->SetPermitOverlapDownload(NORMAL_DISPATCH, each.overlap);
        one.add(each.kind);
        EXPECT_EQ(range_dispatcher(engine), each.chosen) << "case " << &each - cases;
        downloads.clear();
    }
}

TEST_F(bridge, chooses_again_as_the_task_changes) {
    download& one = add_download(MiB);
    one.bridge->set_link_rank(10);
    one.add(http);
    EXPECT_EQ(range_dispatcher(engine), small);
    EXPECT_EQ(connector(engine), "");

    one.task.spoil({0, KiB});
    EXPECT_EQ(range_dispatcher(engine), server);
    EXPECT_EQ(connector(engine), "normal_connect_dispatch");

    one.add(accelerated_cdn);
    one.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    EXPECT_EQ(range_dispatcher(engine), play);
    EXPECT_EQ(connector(engine), "member_cdn_dispatcher");

    one.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 0);
    EXPECT_EQ(range_dispatcher(engine), server);
    one.bridge->SetPermitOverlapDownload(7, 1);
    EXPECT_EQ(range_dispatcher(engine), "");
}

TEST_F(bridge, keeps_the_normal_connect_dispatcher_when_the_store_says_so) {
    engine.statistics.set("member_cdn_dispatcher", "use_member_dispatch", false);
    add_download(100 * MiB).add(accelerated_cdn);
    EXPECT_EQ(connector(engine), "normal_connect_dispatch");
}

TEST_F(bridge, knows_no_speed_at_first_and_counts_only_bytes_below_the_size) {
    download& one = add_download(0);
    host::pipe& pipe = one.accept(peer);
    u32 speed = 1;
    EXPECT_EQ(one.bridge->GetSpeed(&speed), E_FAIL);
    EXPECT_EQ(speed, 0U);

    one.task.file_size = MiB; // while the needed range is still open
    engine.advance(2000);
    pipe.receive({0, 30'000});
    one.task.learn_size(MiB);
    engine.advance(2000);
    EXPECT_EQ(one.bridge->GetSpeed(&speed), S_OK);
    EXPECT_EQ(speed, 6000U);
}

TEST_F(bridge, refuses_passive_pipes_at_the_udt_limit_and_on_a_full_host) {
    download& one = add_download(100 * MiB);
    engine.settings.set("env", "user_global_udt_connection_limit", (i64{1} << 32) + 1);
    one.accept(peer).udt = true;
    const log_capture log(log_level::debug);
    EXPECT_EQ(one.bridge->InsertPassivePipe(&one.add(peer).accept_pipe()), S_FALSE);
    EXPECT_EQ(log.count("get_using_udt_pipe_count():"), 2U) << "the limit is looked at again for a P2P pipe";
    one.accept(bt); // not held to that limit
    EXPECT_EQ(log.count("get_using_udt_pipe_count():"), 3U);

    host::resource& full = one.accept(http).source;
    for (int i = 1; i < 10; ++i) EXPECT_EQ(one.bridge->InsertOutterPipe(&full.make_pipe()), S_OK);
    EXPECT_EQ(one.bridge->InsertOutterPipe(&full.make_pipe()), E_FAIL);
    EXPECT_EQ(one.bridge->InsertPassivePipe(&full.accept_pipe()), S_FALSE);
}

TEST_F(bridge, counts_connected_peers_and_cdn_nodes_against_the_udt_limit_but_no_servers) {
    engine.settings.set("env", "user_global_udt_connection_limit", (i64{1} << 32) + 1);
    for (const auto& [kind, answer] : {std::pair{peer, S_FALSE}, {cdn, S_FALSE}, {http, S_OK}}) {
        download& one = add_download(100 * MiB);
        one.accept(kind).udt = true;
        EXPECT_EQ(one.bridge->InsertPassivePipe(&one.add(peer).accept_pipe()), answer) << "kind " << kind;
        downloads.clear();
    }
}

TEST_F(bridge, takes_a_block_size_of_0_for_1) {
    const log_capture log(log_level::debug);
    add_download(MiB).bridge->SetBlockSize(0);
    EXPECT_TRUE(log.contains("set block size to: 1"));
}

TEST_F(bridge, gives_pipes_back_or_retires_them) {
    download& one = add_download(100 * MiB);
    host::pipe& taken = one.accept(peer);
    host::pipe& removed = one.accept(peer);
    one.bridge->TakePipe(&taken);
    EXPECT_EQ(one.bridge->RemoveOutterPipe(&removed), S_OK);
    EXPECT_EQ(one.bridge->RemoveOutterPipe(&removed), E_FAIL);

    EXPECT_EQ(pipe_count(one), 0U);
    EXPECT_TRUE(taken.is_open() && !taken.is_attached() && !taken.is_retired);
    EXPECT_TRUE(removed.is_retired);
}

TEST_F(bridge, drops_all_resources_but_one) {
    for (const bool abandons : {false, true}) {
        download& one = add_download(100 * MiB);
        host::pipe& before = one.accept(peer);
        host::pipe& kept = one.accept(peer);
        host::pipe& after = one.accept(peer);
        abandons ? one.bridge->AbandonResourceExcept(&kept.source) : one.bridge->RemoveResourceExcept(&kept.source);

        EXPECT_EQ(pipe_count(one), 1U);
        EXPECT_TRUE(kept.is_open());
        for (const host::pipe* gone : {&before, &after}) {
            EXPECT_TRUE(gone->closes == 1 && gone->is_retired);
            EXPECT_EQ(gone->source.abandoned, abandons);
            EXPECT_EQ(gone->source.references(), 0);
        }
    }
}

TEST_F(bridge, a_resource_that_is_gone_may_still_be_named) {
    download& one = add_download(100 * MiB);
    one.accept(peer);
    host::pipe& gone = one.accept(peer);
    one.bridge->AbandonResource(&gone.source);

    u32 count = 1;
    one.bridge->GetResourcePipeCount(&gone.source, &count);
    EXPECT_EQ(count, 0U);
    one.bridge->RemoveResource(&gone.source);
    one.bridge->AbandonResourceExcept(&gone.source);
    one.bridge->RemoveResourceExcept(&gone.source);
    one.bridge->TakePipe(&gone);
    EXPECT_EQ(one.bridge->InsertOutterPipe(&gone.source.make_pipe()), E_FAIL);
    EXPECT_EQ(pipe_count(one), 1U);
}

TEST_F(bridge, takes_empty_torrent_arrays_and_refuses_impossible_ones) {
    const auto player = add_download(MiB, BT_TASK).player();
    const bt_file_entry file;
    const u32 index = 0;
    const bt_seed_record overflowing{.file_count = all_ones, .files = &file};
    const bt_seed_record empty;
    EXPECT_EQ(player->SetBtSeedFileInfo(&overflowing, 0), E_INVALIDARG);
    EXPECT_EQ(player->SetBtSeedFileInfo(&empty, 0), S_OK);
    EXPECT_EQ(player->SetBtFilePriority(1U << 30, &index), E_INVALIDARG);
    EXPECT_EQ(player->SetBtFilePriority(0, nullptr), S_OK);
}

TEST_F(bridge, refuses_a_count_without_an_array_and_changes_nothing) {
    download& one = add_download(MiB);
    one.add(http);
    const log_capture log(log_level::warn);
    EXPECT_EQ(one.bridge->DispatchRanges({3, nullptr}), E_INVALIDARG);
    EXPECT_EQ(one.bridge->InsertResources(2, nullptr), E_INVALIDARG);
    EXPECT_EQ(log.count("do_dispatch() cost: "), 0U);
    u32 count = 0;
    one.bridge->GetResourceCount(&count);
    EXPECT_EQ(count, 1U);

    const auto service = query<IDownloadDispatcher2>(plugin.object());
    host::task& task = one.task;
    const struct {
        IErrorRangesGetter* errors;
        IPriorityRangesGetter* priorities;
        IUncompleteRangesGetter* needed;
    } getters[] = {{nullptr, &task, &task}, {&task, nullptr, &task}, {&task, &task, nullptr}};
    for (const auto& each : getters) {
        com_ptr<IDispatcherBridge> made;
        EXPECT_EQ(service->CreateDispatcherBridge(each.errors, each.priorities, each.needed, &task, made.put()),
                  E_INVALIDARG);
        EXPECT_EQ(made.get(), nullptr);
    }
}

// The sink of a pending timer with that id, or null.
com_ptr<IAsynTimerEvents> sink_of_timer(host::engine& engine, u32 id) {
    for (const auto& [due, timer] : engine.timers.pending()) {
        if (timer.id == id) return timer.sink;
    }
    return {};
}

// The message of the exception that the call raises, or "none".
std::string raised(const std::function<void()>& call) {
    return platform::catch_broken_invariant(call).value_or("none");
}

TEST_F(bridge, each_listed_mistake_raises_the_exception_in_the_words_of_the_guide_with_its_object) {
    download& one = add_download(MiB);
    host::resource& source = one.add(http);
    host::pipe& adopted = one.accept(peer);
    engine.advance(2000);
    host::pipe& opened = *source.pipes.at(0);
    ASSERT_GT(opened.opens, 0U);
    download& torrent = add_download(MiB, BT_TASK);
    const bt_file_entry file{.size = MiB};
    const bt_seed_record record{.file_count = 1, .files = &file};
    download& played = add_download(MiB);
    played.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    const com_ptr<IAsynTimerEvents> start_sink = sink_of_timer(engine, 12345);
    ASSERT_TRUE(start_sink);

    const auto service = query<IDownloadDispatcher2>(plugin.object());
    com_ptr<IDispatcherBridge> none;
    const struct {
        std::function<void()> call;
        std::string mistake;
        std::string object;
    } cases[] = {
        {[&] { service->CreateDispatcherBridge(&one.task, &one.task, &one.task, nullptr, none.put()); },
         "A bridge without a task-info object: ", "bridge "},
        {[&] { one.insert(source); }, "A resource inserted twice: ", concat(" id: ", source.id)},
        {[&] { one.bridge->InsertOutterPipe(&adopted); },
         "A pipe inserted twice: ", concat(":", adopted.source.id, "]")},
        {[&] { opened.raise(&IDataPipeEvents::notify_connect_ok); },
         "notify_connect_ok without notify_connect_begin since the last Open or notify_reconnect, or after "
         "notify_handshake_begin: ",
         concat(":", source.id, "]")},
        {[&] { torrent.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1); },
         "Progressive mode for a torrent without a seed record: ", "bridge "},
        {[&] {
             torrent.player()->SetBtSeedFileInfo(&record, 0);
             torrent.player()->SetBtSeedFileInfo(&record, 0);
         },
         "A second seed record: ", "bridge "},
        {[&] { one.player()->SetBtFilePriority(0, nullptr); },
         "SetBtFilePriority on another kind of task: ", "of task type 0"},
        {[&] { start_sink->OnTimer(7); },
         "Firing the timer of a playing task that is no torrent with an id other than the one that it was set with: ",
         "set 12345, fired 7"},
    };
    for (const auto& each : cases) {
        const std::string message = raised(each.call);
        EXPECT_THAT(message, testing::StartsWith(each.mistake));
        EXPECT_THAT(message, testing::HasSubstr(each.object)) << message;
    }
}

} // namespace
} // namespace rangeherd::test
