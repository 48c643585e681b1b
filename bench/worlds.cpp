/*
 * Builds three settled states of the module and repeats one step on each: a global tick, a
 * dispatch of the whole file, or a request for work by a finished pipe. The constructors do the
 * costly preparation, so that a timed call holds the step alone. Every step must leave, or first
 * restore, the state it started from, or later rounds would time something else. The verdicts are
 * asked for after the rounds and tell whether the step still had its effect.
 */
#include "bench/worlds.h"

#include <algorithm>

namespace rangeherd::bench {
namespace {

constexpr i64 waiting_one_in = 5;
constexpr i64 tick_interval = 2000;
constexpr u64 swarm_file_size = u64{1} << 30;
constexpr u32 top_speed = 100'000;

constexpr u32 block_size = 256 * 1024;
constexpr u64 ranges_per_peer = 64;

constexpr u64 mirror_file_size = u64{64} << 30;
constexpr u64 mirror_step_ms = 500;

// A peer that is no seed, so that it competes for a reservation.
host::resource& add_peer(host::task& download, std::minstd_rand& random) {
    host::resource& peer = download.add_resource(host::kinds::peer);
    peer.use_priority = static_cast<u8>(1 + random() % 100);
    peer.new_pipes.seed = false;
    peer.new_pipes.hyper_speed = false;
    peer.new_pipes.download_speed = static_cast<u32>(random() % top_speed);
    peer.new_pipes.upload_speed = static_cast<u32>(random() % top_speed);
    return peer;
}

// The source is passive while it is inserted, so that connect dispatch makes no pipe of its own on it.
host::pipe& add_waiting(IDispatcherBridge& bridge, host::resource& source) {
    source.passive = true;
    bridge.InsertResource(&source);
    source.passive = false;
    host::pipe& pipe = source.make_pipe();
    bridge.InsertOutterPipe(&pipe);
    return pipe;
}

// One run of blocks in each 64th of the file, about a quarter of it in all.
host::range_set random_holdings(u64 blocks, std::minstd_rand& random) {
    // With 16384 blocks a stretch is 256 long and a run 1 to 128, about 64 on average. The start
    // is drawn so that the run ends inside its stretch, so runs never overlap. There must be at
    // least 128 blocks, or `stretch / 2` is zero and the remainder below is undefined.
    const u64 stretch = blocks / ranges_per_peer;
    host::range_set held;
    for (u64 i = 0; i < ranges_per_peer; ++i) {
        const u64 length = 1 + random() % (stretch / 2);
        const u64 first = i * stretch + random() % (stretch - length);
        held.add({first * block_size, length * block_size});
    }
    return held;
}

host::task& add_torrent(rig& bench, u64 size) {
    host::task& torrent = bench.engine.add_task(size);
    torrent.type = BT_TASK;
    return torrent;
}

template <class Pipes>
verdict each_has_work(const Pipes& pipes, const char* complaint) {
    // A single pipe without assigned ranges is enough for the complaint.
    const bool is_idle =
        std::any_of(pipes.begin(), pipes.end(), [](const auto* pipe) { return pipe->assigned.empty(); });
    return is_idle ? verdict(complaint) : std::nullopt;
}

} // namespace

full_swarm::full_swarm(i64 tasks, i64 pipes_per_task)
    : _bench({{"dispatch_config", "dispatch_period", 3600}, // the longest: the tasks' own timers never fire
              {"global_dispatcher", "connect_dispatch_interval", tick_interval},
              {"global_dispatcher", "reserve_tracker_peer_interval", 0},
              {"env", "enable_connection_optimization", 1}}) {
    _bench.engine.advance(tick_interval); // just after a tick, a pipe that connects causes no early one
    // Seeded by default, so each swarm of the same size gets the same peers and its timings can be
    // compared.
    std::minstd_rand random;
    for (i64 task = 0; task < tasks; ++task) add_task(pipes_per_task, random);
    // The limit can be set only now, when the connected UDT pipes of all tasks have been counted.
    _bench.engine.settings.set("env", "user_global_udt_connection_limit", _connected_over_udt);
}

void full_swarm::add_task(i64 pipe_count, std::minstd_rand& random) {
    host::task& download = add_torrent(_bench, swarm_file_size);
    IDispatcherBridge& bridge = _bench.open_bridge(download);
    for (i64 i = 0; i < pipe_count; ++i) {
        host::resource& peer = add_peer(download, random);
        const bool waits = i % waiting_one_in == 0;
        // Every waiting pipe is UDT, because opening TCP draws on no budget and a waiting TCP pipe
        // would open at the first tick. Of 50 peers, 10 wait, 20 connect over UDT and 20 over TCP,
        // so 100 tasks give a limit of 2000.
        peer.new_pipes.udt = waits || i % 2 == 0;
        host::pipe& pipe = add_waiting(bridge, peer);
        if (waits) {
            _waiting.push_back(&pipe);
        } else {
            pipe.connect();
            if (pipe.udt) ++_connected_over_udt;
        }
    }
}

void full_swarm::tick() { _bench.engine.advance(tick_interval); }

i64 full_swarm::count_opened() const {
    return std::count_if(_waiting.begin(), _waiting.end(), [](const host::pipe* pipe) { return pipe->opens > 0; });
}

verdict full_swarm::holds_udt_limit() {
    // Counted before the limit is raised, so that a pipe opened during the timed ticks is told
    // apart from the one that the extra tick may open. That one stays counted as opened, so a
    // second call would report a fault.
    const i64 opened_too_soon = count_opened();
    _bench.engine.settings.set("env", "user_global_udt_connection_limit", _connected_over_udt + 1);
    tick();
    if (opened_too_soon != 0 || count_opened() != 1) return "the ticks did not hold the UDT limit";
    return std::nullopt;
}

hungry_peers::hungry_peers(u64 blocks, i64 peers)
    : _download(add_torrent(_bench, blocks * block_size)), _bridge(_bench.open_bridge(_download)) {
    _bridge.SetBlockSize(block_size);
    _bridge.SetPermitOverlapDownload(NORMAL_DISPATCH, 1);
    std::minstd_rand random;
    for (i64 i = 0; i < peers; ++i) {
        host::resource& source = _download.add_resource(host::kinds::bt);
        source.holds = random_holdings(blocks, random);
        _peers.push_back(&connect_passive(_bridge, source));
    }
}

void hungry_peers::dispatch_whole_file() {
    const range whole_file = _download.whole_file();
    _bridge.DispatchRanges({1, &whole_file});
}

verdict hungry_peers::every_peer_has_work() const { return each_has_work(_peers, "a peer was left without work"); }

busy_mirrors::busy_mirrors(std::size_t count)
    : _download(_bench.engine.add_task(mirror_file_size)), _bridge(_bench.open_bridge(_download)) {
    connect_all(count);
    host::pipe& finished = *_pipes.front();
    // The first pipe's work is taken away and struck from what the download needs, as if it had
    // arrived. Otherwise the pipe could simply be given the same ranges again.
    for (const range& work : std::exchange(finished.assigned, {})) _download.needed.remove(work);
    _before.reserve(_pipes.size());
    // Taken after the first pipe was emptied, so its entry is empty and the others hold their
    // blocks.
    for (const host::pipe* pipe : _pipes) _before.push_back(pipe->assigned);
}

// A pipe to each mirror, run until all have work and a measured speed.
void busy_mirrors::connect_all(std::size_t count) {
    while (_pipes.size() < count) {
        host::resource& mirror = _download.add_resource(host::kinds::http);
        mirror.refuses_pipes = true; // beyond this one
        _bridge.InsertResource(&mirror);
        host::pipe& pipe = *_pipes.emplace_back(&mirror.make_pipe());
        _bridge.InsertOutterPipe(&pipe);
        pipe.connect();
        pipe.ask_for_ranges();
    }
    for (u64 time = 0; time < 8000; time += mirror_step_ms) {
        _bench.engine.advance(mirror_step_ms);
        // The amounts run from 100,000 to 250,000 bytes per half second and repeat every 16 pipes,
        // so the mirrors differ in speed: pipe 0 gets 200,000 bytes a second and pipe 15 gets
        // 500,000.
        for (std::size_t i = 0; i < count; ++i) feed(*_pipes[i], 100'000 + 10'000 * (i % 16));
    }
}

void busy_mirrors::cycle() {
    // The request below changes what is assigned, to the first pipe and to the one that is cut.
    // Without this the second cycle would start with a first pipe that already has work.
    for (std::size_t i = 0; i < _pipes.size(); ++i) _pipes[i]->assigned = _before[i];
    _pipes.front()->ask_for_ranges();
}

verdict busy_mirrors::every_pipe_has_work() const { return each_has_work(_pipes, "a pipe was left without work"); }

} // namespace rangeherd::bench
