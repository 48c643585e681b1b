// A host that does anything it may, at any moment: also from inside the module's calls, several levels deep.
// The sanitizers, the module's assertions and the engine's checks are the judges.
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

#include <random>

namespace rangeherd::test {
namespace {

using phase = host::pipe::phase;

// The file has 64 blocks, and each of the four torrent files is 1 MiB or 16 blocks long.
constexpr u32 block_size = 64 * KiB;
constexpr u64 file_size = 4 * MiB;
constexpr u32 torrent_files = 4;
constexpr int max_depth = 4;

// Each step of run picks a pipe and passes it to act_on, which plays the network, steers the task
// or rearranges its sources. The hooks set in add_source lead back to act_on through call_back, so
// the same acts also happen inside the module's calls. Everything is drawn from one seeded
// generator, so a seed that fails can be run again; an added or moved draw changes all runs.
class unruly_host {
public:
    explicit unruly_host(u32 seed) : _dice(seed), _restraint(one_of({2U, 4U, 16U})) {
        _engine.settings.set("env", "statistic_rangeherd_switch", one_in(4));
        _engine.settings.set("dispatch_config", "max_retry_times", one_of<i64>({2, 15}));
        _engine.settings.set("env", "enable_connection_optimization", one_of<i64>({0, 1}));
        _engine.settings.set("env", "user_global_udt_connection_limit", one_of<i64>({2, 100}));
        _engine.settings.set("env", "user_global_tcp_connection_limit", one_of<i64>({2, 100}));
        _plugin.init();
    }

    // Answers the module's violations.
    std::vector<std::string> run(int steps) {
        for (int step = 0; step < steps; ++step) {
            if (one_in(8)) _engine.advance(one_of({1U, 200U, 2000U, 6000U}));
            act_on(any_pipe());
        }
        // Silences the hooks during the release. An act from there could add a download while the
        // loop below walks over the list.
        _is_ending = true;
        for (download& each : _downloads) each.bridge.reset();
        // Comes before the violations are read, so that those raised by shutting down are
        // included.
        _plugin.finish();
        return _engine.violations;
    }

private:
    // Gives 0 to bound - 1; the bound must not be 0.
    u32 below(std::size_t bound) { return static_cast<u32>(_dice() % bound); }
    bool one_in(u32 n) { return below(n) == 0; }
    template <class T>
    T one_of(std::initializer_list<T> choices) {
        return choices.begin()[below(choices.size())];
    }
    range any_block() { return {u64{below(file_size / block_size)} * block_size, block_size}; }

    // Finds the download by the address of its task. The result is not checked, so the source must
    // belong to a task in the list.
    download& download_of(const host::resource& source) {
        return *std::find_if(_downloads.begin(), _downloads.end(),
                             [&](const download& each) { return &each.task == &source.owner; });
    }

    host::pipe* any_pipe() {
        std::vector<host::pipe*> attached;
        for (host::pipe& pipe : _engine.pipes.all()) {
            if (pipe.is_attached()) attached.push_back(&pipe);
        }
        // Without pipes the answer is null, as 0 is never above the draw. One pipe is passed over
        // three times in four, and with four or more a pipe is always chosen. Null makes act_on
        // add a source.
        return attached.size() <= below(4) ? nullptr : attached[below(attached.size())];
    }

    void call_back(host::pipe* pipe) {
        // Nesting ends at four levels. The draw keeps most calls from the module quiet, since one
        // act inside can set off several more.
        if (_depth == max_depth || _is_ending || !one_in(_restraint)) return;
        ++_depth;
        for (u32 left = 1 + below(2); left > 0; --left) act_on(one_in(3) ? any_pipe() : pipe);
        --_depth;
    }

    void act_on(host::pipe* pipe) {
        // The new source goes to a new task one time in three, or when there is none yet, and
        // otherwise to the latest one.
        if (pipe == nullptr) return add_source(one_in(3) || _downloads.empty() ? add_task() : _downloads.back());
        download& one = download_of(pipe->source);
        // A released task can only have its network played, because steering and rearranging need
        // the bridge.
        if (!one.bridge || !one_in(_restraint)) return play_network(one, *pipe);
        if (one_in(2)) return steer(one);
        rearrange(one, *pipe);
    }

    download& add_task() {
        host::task& task = _engine.add_task(one_in(6) ? 0 : file_size);
        task.type = one_of({ORDINARY_TASK, ORDINARY_TASK, BT_TASK, EMULE_TASK});
        // Only ordinary tasks may start without a size; the other types learn it before their
        // bridge is made.
        if (task.type != ORDINARY_TASK) task.learn_size(file_size);
        download& one = _downloads.emplace_back(download{task, _plugin.create_bridge(task)});
        const std::vector<bt_file_entry> files(torrent_files, {.size = file_size / torrent_files});
        const bt_seed_record torrent{.file_count = torrent_files, .files = files.data()};
        one.player()->SetBtSeedFileInfo(&torrent, 0);
        one.bridge->SetBlockSize(block_size);
        // A call back from inside steer may release this very task, so the bridge is tested before
        // each round.
        for (int i = 0; i < 3 && one.bridge; ++i) steer(one);
        return one;
    }

    void add_source(download& one) {
        using namespace host::kinds;
        if (!one.bridge) return;
        host::resource& source = one.task.add_resource(one_of({ftp, http, http, accelerated_cdn, peer, peer, bt}));
        source.max_pipes = host::all_ones; // the host adds pipes of its own, whatever the module has made
        source.passive = source.kind >= peer && one_in(3);
        source.origin = source.kind == http && one_in(3);
        source.new_pipes.udt = source.kind == peer && one_in(2);
        source.new_pipes.hyper_speed = false;
        if (source.kind >= peer && one_in(2)) source.lose({any_block().pos, file_size / 2});
        if (source.kind == http && one_in(6)) source.drop_range_support();

        const auto hook = [this](host::pipe& pipe) { call_back(&pipe); };
        // Set before the insertion, which may open pipes and assign ranges at once.
        source.new_pipes.on_open = source.new_pipes.on_change_ranges = hook;
        source.new_pipes.on_close = [this](host::pipe& pipe) {
            // The pipe reports its closing from within the closing call itself, before the host
            // does anything else there.
            pipe.raise(&IDataPipeEvents::notify_close);
            call_back(&pipe);
        };
        source.on_create_pipe = source.on_close_pipe = hook;
        source.on_abandon = [this](host::resource& self) { call_back(self.pipes.empty() ? nullptr : self.pipes[0]); };
        one.insert(source);
        // The insertion may have called back and released the bridge.
        if (one.bridge && source.passive) one.bridge->InsertPassivePipe(&source.accept_pipe());
    }

    void play_network(download& one, host::pipe& pipe) {
        if (!pipe.is_open()) return;
        if (one_in(10)) return pipe.fail();
        if (pipe.state == phase::connecting) return pipe.connect();
        if (one_in(12)) {
            // Changed before the event is raised, so that whatever the module does in answer finds
            // the pipe connecting.
            pipe.state = phase::connecting;
            return pipe.raise(&IDataPipeEvents::notify_reconnect);
        }
        // While the size is unknown, work may begin beyond the end of the file; such work is not
        // delivered.
        if (const auto work = pipe.next_work(); work && work->pos < file_size) {
            if (one.task.file_size == 0 && one_in(2)) one.task.learn_size(file_size);
            // Delivers one block at most and nothing beyond the end: of work that starts 16 KiB
            // before it, 16 KiB arrive.
            pipe.receive({work->pos, std::min<u64>({work->length, file_size - work->pos, block_size})});
        }
        // Receiving can lead to a call back that closes the pipe, hence the second look at its
        // state.
        if (pipe.state == phase::connected) pipe.ask_for_ranges();
    }

    // Through a bare pointer, so that a release from inside the call is the last one.
    void steer(download& one) {
        IDispatcherBridge& bridge = *one.bridge;
        IVellControl2* player = one.player().get();
        const std::vector<range> block{any_block()};
        // The same file may be drawn twice, so the module also gets orders with duplicates.
        const std::array order{below(torrent_files), below(torrent_files)};
        switch (below(8)) {
        case 0: bridge.SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1); break;
        case 1: bridge.SetPermitOverlapDownload(NORMAL_DISPATCH, below(2)); break;
        case 2: bridge.set_link_rank(one_of<u8>({10, 80, 255})); break;
        case 3: player->DragTo(block[0].pos); break;
        case 4: bridge.NeedFindMoreResource(); break;
        case 5: one.task.priority = host::range_set(block); break;
        case 6:
            // Only data that the task already has can go bad, so a block still needed in any part
            // is left alone.
            if (one.task.file_size == 0 || one.task.needed.overlaps(block[0])) break;
            one.task.spoil(block[0]);
            bridge.DispatchRanges(host::as_array(block));
            break;
        default:
            if (one.task.type == BT_TASK) player->SetBtFilePriority(count_of(order), order.data());
        }
    }

    void rearrange(download& one, host::pipe& pipe) {
        IDispatcherBridge& bridge = *one.bridge;
        host::resource& source = pipe.source;
        switch (below(12)) {
        case 0: bridge.RemoveResource(&source); break;
        case 1: bridge.AbandonResource(&source); break;
        case 2: one_in(2) ? bridge.RemoveResourceExcept(&source) : bridge.AbandonResourceExcept(&source); break;
        case 3: bridge.RemoveOutterPipe(&pipe); break;
        case 4:
            bridge.TakePipe(&pipe);
            // A pipe is handed back only if the module really let go of it and it has not been
            // retired during the call.
            if (pipe.was_detached() && !pipe.is_retired && one_in(2)) bridge.InsertOutterPipe(&pipe);
            break;
        case 5: bridge.InsertPassivePipe(&source.accept_pipe()); break;
        case 6: bridge.InsertOutterPipe(&source.make_pipe()); break;
        case 7: one.bridge.reset(); break;
        // Four of the twelve draws end up here, so that sources keep coming in while the other
        // cases take them away.
        default: add_source(one);
        }
    }

    // Must stay ahead of _restraint, whose initial value is drawn from it.
    std::minstd_rand _dice;
    u32 _restraint; // the rarer the host meddles, the further its tasks get
    host::engine _engine;
    host::plugin _plugin{_engine, linked_module};
    // A deque, because references to its elements are held across calls during which further
    // downloads are appended.
    std::deque<download> _downloads;
    int _depth = 0;
    bool _is_ending = false;
};

TEST(reentry_at_random, breaks_nothing) {
    for (u32 seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(concat("seed ", seed));
        EXPECT_THAT(unruly_host(seed).run(300), testing::IsEmpty());
    }
}

// The log lines read wrappers that no decision does.
TEST(reentry_at_random, breaks_nothing_while_logging) {
    const log_capture log(log_level::trace);
    // Seeds outside 1 to 60, so these runs are not repeats of those above.
    for (u32 seed = 101; seed <= 104; ++seed) {
        SCOPED_TRACE(concat("seed ", seed));
        EXPECT_THAT(unruly_host(seed).run(200), testing::IsEmpty());
    }
}

} // namespace
} // namespace rangeherd::test
