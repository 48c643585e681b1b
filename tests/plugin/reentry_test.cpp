// A host that calls back into the module from inside the module's own calls.
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;

// Each test works from a task of 100 MiB. Tests that run through a table add a fresh task for each
// row, so that no row inherits pipes or modes from the one before.
struct reentry : plugin_test {
    download& one = add_download(100 * MiB);

    // The server strategy runs a periodic dispatch for each replay.
    static std::size_t replays_of_a_request(host::pipe& pipe) {
        // Capturing starts just before the request, so dispatches from setting up the task are not
        // counted.
        const log_capture log(log_level::info);
        pipe.ask_for_ranges();
        // The server strategy's periodic dispatch, or the P2P strategy's.
        return log.count(" begin do_period_dispatch") + log.count(" to dispatch for do_period_dispatch");
    }
};

// Calls that arrive while ranges are being assigned are absorbed, and the count of replays stops
// at two: one request gives 1, two give 2 and five still give 2. A request and a new source add up
// to 2 as well.
TEST_F(reentry, absorbed_calls_are_replayed_once_or_twice) {
    // A connect dispatch absorbed there is made up for like the others, by a periodic range dispatch.
    const struct {
        int requests;
        int new_sources;
        std::size_t replays;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {5, 0, 2}, {0, 1, 1}, {1, 1, 2}};
    for (const auto& each : cases) {
        download& task = add_download(100 * MiB);
        host::pipe& pipe = task.accept(peer);
        pipe.on_change_ranges = [&](host::pipe& self) {
            // The hook removes itself first. Otherwise the replays would set it off again and the
            // count would no longer belong to this row.
            self.on_change_ranges = nullptr;
            for (int i = 0; i < each.requests; ++i) self.ask_for_ranges();
            for (int i = 0; i < each.new_sources; ++i) task.add(http);
        };
        EXPECT_EQ(replays_of_a_request(pipe), each.replays) << "case " << &each - cases;
    }
}

// Only the last row asks for work and earns a replay. The others leave the state as it is in the
// mode that the task is in, so a replay would be a dispatch for nothing.
TEST_F(reentry, a_control_that_changes_nothing_now_is_not_replayed) {
    const struct {
        const char* name;
        void (*act)(download&);
        std::size_t replays;
        // Rows that leave this out get an ordinary task; only the row with the file order needs
        // another type.
        u32 type = ORDINARY_TASK;
    } cases[] = {
        {"drags in normal mode", [](download& d) { d.player()->DragTo(MiB); }, 0},
        {"orders the files in normal mode",
         [](download& d) {
             const u32 order[] = {0};
             d.player()->SetBtFilePriority(1, order);
         },
         0, BT_TASK},
        {"permits again", [](download& d) { d.bridge->SetPermitOverlapDownload(NORMAL_DISPATCH, 1); }, 0},
        {"withdraws the permission", [](download& d) { d.bridge->SetPermitOverlapDownload(NORMAL_DISPATCH, 0); }, 0},
        {"asks for work", [](download& d) { d.bridge->DispatchRanges({}); }, 1},
    };
    for (const auto& each : cases) {
        download& task = add_download(100 * MiB, each.type);
        host::pipe& pipe = task.accept(peer);
        pipe.on_change_ranges = [&](host::pipe& self) {
            self.on_change_ranges = nullptr;
            each.act(task);
        };
        EXPECT_EQ(replays_of_a_request(pipe), each.replays) << each.name;
    }
}

TEST_F(reentry, a_host_that_never_stops_asking_gets_its_call_back) {
    host::pipe& pipe = one.accept(peer);
    pipe.on_change_ranges = [](host::pipe& self) {
        // With its work thrown away the pipe needs a new assignment at each replay, which calls
        // this hook again. The chain would have no end of its own.
        self.assigned.clear();
        self.ask_for_ranges();
    };
    // The module gives up after eight replays and returns to the host.
    EXPECT_EQ(replays_of_a_request(pipe), 8U);

    // Reaching the limit must leave no lasting mark: with the hook gone, one plain request gets
    // work again.
    pipe.on_change_ranges = nullptr;
    pipe.ask_for_ranges();
    EXPECT_FALSE(pipe.assigned.empty());
}

TEST_F(reentry, a_host_that_drags_from_inside_every_assignment_gets_its_call_back) {
    one.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    engine.advance(1);
    u64 position = 0;
    for (int i = 0; i < 8; ++i) {
        one.accept(peer).on_change_ranges = [&](host::pipe&) {
            // The bound ends the test even if the drags were replayed without limit: 90 MiB in
            // steps of 256 KiB are 360 drags. Staying below it shows that the module stopped
            // first.
            if (position < 90 * MiB) one.player()->DragTo(position += 256 * KiB);
        };
    }
    one.player()->DragTo(position);
    // Without this check the test would also pass if no hook had ever run.
    EXPECT_GT(position, 0U);
    EXPECT_LT(position, 90 * MiB);
}

TEST_F(reentry, a_host_that_replaces_every_closed_pipe_cannot_keep_a_released_task_going) {
    // Taken beforehand, since the hook runs while the smart pointer is already being reset.
    IDispatcherBridge* bridge = one.bridge.get();
    int replacements = 0;
    // A std::function, because the hook has to name itself to pass itself on to each replacement.
    std::function<void(host::pipe&)> replace = [&](host::pipe&) {
        // Ends the test after 100 rounds, should the module go on accepting and closing pipes.
        if (++replacements == 100) return;
        host::resource& source = one.task.add_resource(peer);
        source.on_close_pipe = replace;
        bridge->InsertResource(&source);
        bridge->InsertPassivePipe(&source.accept_pipe());
    };
    one.accept(peer).source.on_close_pipe = replace;
    one.bridge.reset();
    // Only the first pipe is closed through the hook. The replacement offered during the release
    // is not taken in, or its own closing would count as well.
    EXPECT_EQ(replacements, 1);
}

TEST_F(reentry, a_pipe_on_its_way_out_survives_a_new_file_order) {
    download& torrent = add_download(8 * MiB, BT_TASK);
    const bt_file_entry file{.size = 8 * MiB};
    const bt_seed_record record{.file_count = 1, .files = &file};
    const u32 order = 0;
    torrent.player()->SetBtSeedFileInfo(&record, 0);
    torrent.player()->SetBtFilePriority(1, &order);
    torrent.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    host::pipe& leaving = torrent.accept(bt);
    leaving.ask_for_ranges();
    // A pipe without work yields position 1 here and fails the assertion, so from now on the
    // leaving pipe is known to hold the start of the file.
    ASSERT_EQ(leaving.next_work().value_or(range{1, 0}).pos, 0U);
    host::pipe& staying = torrent.accept(bt);

    // The new order arrives while RemoveResource is still closing the pipe, so a dispatch happens
    // with that pipe half gone. The start of the file must go to the staying pipe.
    leaving.on_close = [&](host::pipe&) { torrent.player()->SetBtFilePriority(1, &order); };
    torrent.bridge->RemoveResource(&leaving.source);
    EXPECT_TRUE(staying.assigned.contains({0, 1}));
}

TEST_F(reentry, an_absorbed_error_report_keeps_its_ranges) {
    // A progressive dispatcher learns of errors only from the report.
    const std::vector<range> bad = ranges("0-16384");
    // The first 10 MiB count as already fetched, so the block is needed again only because it is
    // spoiled below.
    one.task.needed.remove({0, 10 * MiB});
    one.bridge->SetBlockSize(16384);
    one.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    engine.advance(1);

    host::pipe& pipe = one.accept(peer);
    pipe.on_change_ranges = [&](host::pipe& self) {
        self.on_change_ranges = nullptr;
        one.task.spoil(bad[0]);
        // Sent from inside an assignment, so the report is absorbed. Its ranges must be kept until
        // the replay, or the block would never be fetched again.
        one.bridge->DispatchRanges(host::as_array(bad));
    };
    pipe.ask_for_ranges();
    // Twenty rounds at most; the loop ends early once the block has been delivered.
    for (int i = 0; i < 20 && one.task.needed.contains(bad[0]); ++i) {
        engine.advance(2000);
        while (const auto work = pipe.next_work()) pipe.receive(*work);
        pipe.ask_for_ranges();
    }
    EXPECT_FALSE(one.task.needed.overlaps(bad[0]));
}

// Every call that the host may call back from, against everything that it may do there, under every dispatcher.
enum class inside { create, open, close, change_ranges, close_pipe, abandon };

struct meddling {
    const char* name;
    void (*act)(download&, host::pipe&);
};

constexpr meddling meddlings[] = {
    {"removes the resource", [](download& d, host::pipe& p) { d.bridge->RemoveResource(&p.source); }},
    {"abandons the resource", [](download& d, host::pipe& p) { d.bridge->AbandonResource(&p.source); }},
    {"removes all others", [](download& d, host::pipe& p) { d.bridge->RemoveResourceExcept(&p.source); }},
    {"removes the pipe", [](download& d, host::pipe& p) { d.bridge->RemoveOutterPipe(&p); }},
    {"fails the pipe", [](download&, host::pipe& p) { p.fail(); }},
    {"turns progressive", [](download& d, host::pipe&) { d.bridge->SetPermitOverlapDownload(1, 1); }},
    {"turns normal", [](download& d, host::pipe&) { d.bridge->SetPermitOverlapDownload(0, 0); }},
    {"drags", [](download& d, host::pipe&) { d.player()->DragTo(3 * MiB); }},
    {"releases the task", [](download& d, host::pipe&) { d.bridge.reset(); }},
};

// Hooks for pipes go on new_pipes and the others on the resource itself. They have to be in place
// before the resource is inserted, since insertion may already create and open pipes.
void set_hook(host::resource& source, inside call, const std::function<void(host::pipe&)>& hook) {
    switch (call) {
    case inside::create: source.on_create_pipe = hook; break;
    case inside::open: source.new_pipes.on_open = hook; break;
    case inside::close: source.new_pipes.on_close = hook; break;
    case inside::change_ranges: source.new_pipes.on_change_ranges = hook; break;
    case inside::close_pipe: source.on_close_pipe = hook; break;
    // This call hands over a resource and no pipe, so the first pipe stands in. At least one must
    // exist, which is why meddle abandons only sources that have pipes.
    case inside::abandon: source.on_abandon = [hook](host::resource& self) { hook(*self.pipes.at(0)); };
    }
}

void step_pipe(host::pipe& pipe, bool fails) {
    if (pipe.state == host::pipe::phase::connecting) pipe.connect();
    // Looked at again after connecting, because a hook may have closed the pipe in the meantime.
    if (pipe.state != host::pipe::phase::connected) return;
    if (const auto work = pipe.next_work()) pipe.receive({work->pos, std::min<u64>(work->length, 64 * KiB)});
    pipe.ask_for_ranges();
    if (fails) pipe.fail();
}

// Answers whether the host got its chance.
bool meddle(download& one, inside call, const meddling& host_does) {
    bool has_meddled = false;
    std::vector<host::resource*> sources;
    for (const i32 kind : {http, http, peer, peer}) {
        sources.push_back(&one.task.add_resource(kind));
        set_hook(*sources.back(), call, [&](host::pipe& pipe) {
            // The host meddles once per run. The bridge is tested first, so a call that comes
            // after the release does not use up the chance.
            if (one.bridge && !std::exchange(has_meddled, true)) host_does.act(one, pipe);
        });
    }
    for (host::resource* source : sources) {
        if (one.bridge) one.insert(*source);
    }
    for (int step = 0; step < 6; ++step) {
        one.task.owner.advance(2000);
        for (host::resource* source : sources) {
            // Walks over a copy of the list, because a step can make the module add or drop pipes
            // of this source. In the fourth step each connected pipe fails, which provokes the
            // closing calls.
            for (host::pipe* pipe : std::vector(source->pipes)) step_pipe(*pipe, step == 3);
        }
    }
    // Gives the hook for abandoning its chance, as nothing before this point need have abandoned a
    // source.
    for (host::resource* source : sources) {
        if (one.bridge && !source->pipes.empty()) one.bridge->AbandonResource(source);
    }
    one.bridge.reset();
    return has_meddled;
}

// Runs 4 dispatchers by 6 calls by 9 meddlings, 216 combinations, each on a task of its own.
TEST_F(reentry, nothing_is_used_after_the_host_has_removed_it) {
    const struct {
        const char* name;
        u8 link_rank;
        u32 mode;
    } dispatchers[] = {{"server", 255, 0}, {"p2p", 80, 0}, {"small file", 10, 0}, {"progressive", 255, 1}};

    for (const auto& dispatcher : dispatchers) {
        for (const inside call : {inside::create, inside::open, inside::close, inside::change_ranges,
                                  inside::close_pipe, inside::abandon}) {
            for (const meddling& host_does : meddlings) {
                SCOPED_TRACE(concat(dispatcher.name, ": in call ", call, " the host ", host_does.name));
                download& fresh = add_download(8 * MiB);
                fresh.bridge->set_link_rank(dispatcher.link_rank);
                fresh.bridge->SetPermitOverlapDownload(dispatcher.mode, 1);
                fresh.bridge->DispatchRanges({});
                // A combination in which the hook never ran would prove nothing, so it counts as a
                // failure.
                EXPECT_TRUE(meddle(fresh, call, host_does));
                // Emptied each time, so that a violation is reported under the trace of the
                // combination that caused it.
                EXPECT_THAT(std::exchange(engine.violations, {}), testing::IsEmpty());
            }
        }
    }
}

} // namespace
} // namespace rangeherd::test
