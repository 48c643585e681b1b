// One tick of the global dispatcher with all of its steps at work: the connection budgets, hyper-speed mode, the
// reservation of peers, and the opening of pipes.
#include "bench/rig.h"

#include <benchmark/benchmark.h>
#include <random>

namespace rangeherd::bench {
namespace {

constexpr i64 usual_tasks = 100;
constexpr i64 usual_pipes = 50;
constexpr i64 waiting_one_in = 5;
constexpr i64 tick_interval = 2000;
constexpr u64 file_size = u64{1} << 30;
constexpr u32 top_speed = 100'000;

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

// The connected pipes use up the UDT limit exactly. So nothing is closed and the waiting pipes are ranked but never
// opened, and each round does the same work.
void global_tick(benchmark::State& state) {
    rig bench({{"dispatch_config", "dispatch_period", host::all_ones}, // the tasks' own timers never fire
               {"global_dispatcher", "connect_dispatch_interval", tick_interval},
               {"global_dispatcher", "reserve_tracker_peer_interval", 0},
               {"env", "enable_connection_optimization", 1}});
    bench.engine.advance(tick_interval); // just after a tick, a pipe that connects causes no early one

    std::minstd_rand random;
    std::vector<const host::pipe*> waiting;
    i64 connected_over_udt = 0;
    for (i64 task = 0; task < state.range(0); ++task) {
        host::task& download = bench.engine.add_task(file_size);
        download.type = BT_TASK;
        IDispatcherBridge& bridge = bench.open_bridge(download);
        for (i64 pipe = 0; pipe < state.range(1); ++pipe) {
            host::resource& peer = add_peer(download, random);
            const bool waits = pipe % waiting_one_in == 0;
            peer.new_pipes.udt = waits || pipe % 2 == 0;
            host::pipe& added = add_waiting(bridge, peer);
            if (waits) {
                waiting.push_back(&added);
            } else {
                added.connect();
                if (peer.new_pipes.udt) ++connected_over_udt;
            }
        }
    }
    bench.engine.settings.set("env", "user_global_udt_connection_limit", connected_over_udt);

    for ([[maybe_unused]] auto round : state) bench.engine.advance(tick_interval);

    const auto count_opened = [&] {
        return std::count_if(waiting.begin(), waiting.end(), [](const host::pipe* pipe) { return pipe->opens > 0; });
    };
    const auto opened_too_soon = count_opened();
    bench.engine.settings.set("env", "user_global_udt_connection_limit", connected_over_udt + 1);
    bench.engine.advance(tick_interval);
    if (opened_too_soon != 0 || count_opened() != 1) state.SkipWithError("the ticks did not hold the UDT limit");
}

BENCHMARK(global_tick)
    ->ArgNames({"tasks", "pipes"})
    ->Args({usual_tasks, usual_pipes})
    ->Args({usual_tasks * 10, usual_pipes})
    ->Args({usual_tasks, usual_pipes * 10})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rangeherd::bench
