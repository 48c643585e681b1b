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
constexpr i64 cold_rounds = 30;
constexpr i64 tick_interval = 2000;
constexpr u64 file_size = u64{1} << 30;
constexpr u32 top_speed = 100'000;
constexpr std::size_t cache_line = 64;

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

struct swarm {
    std::vector<const host::pipe*> waiting;
    i64 connected_over_udt = 0;

    i64 count_opened() const {
        return std::count_if(waiting.begin(), waiting.end(), [](const host::pipe* pipe) { return pipe->opens > 0; });
    }
};

void add_task(rig& bench, i64 pipe_count, std::minstd_rand& random, swarm& pipes) {
    host::task& download = bench.engine.add_task(file_size);
    download.type = BT_TASK;
    IDispatcherBridge& bridge = bench.open_bridge(download);
    for (i64 i = 0; i < pipe_count; ++i) {
        host::resource& peer = add_peer(download, random);
        const bool waits = i % waiting_one_in == 0;
        peer.new_pipes.udt = waits || i % 2 == 0;
        host::pipe& pipe = add_waiting(bridge, peer);
        if (waits) {
            pipes.waiting.push_back(&pipe);
        } else {
            pipe.connect();
            if (pipe.udt) ++pipes.connected_over_udt;
        }
    }
}

// Ticks in a row find the usual case in the processor's caches, but not the tenfold ones. In an engine two seconds of
// downloading lie between two ticks, and no case is found there.
enum class caches { warm, cold };

void flush_caches() {
    constexpr std::size_t more_than_any_cache = 256 * 1024 * 1024;
    static std::vector<u8> ballast(more_than_any_cache);
    for (std::size_t i = 0; i < ballast.size(); i += cache_line) ++ballast[i];
    benchmark::DoNotOptimize(ballast.data());
}

// The connected pipes use up the UDT limit exactly. So nothing is closed and the waiting pipes are ranked but never
// opened, and each round does the same work.
void global_tick(benchmark::State& state, caches found) {
    rig bench({{"dispatch_config", "dispatch_period", host::all_ones}, // the tasks' own timers never fire
               {"global_dispatcher", "connect_dispatch_interval", tick_interval},
               {"global_dispatcher", "reserve_tracker_peer_interval", 0},
               {"env", "enable_connection_optimization", 1}});
    bench.engine.advance(tick_interval); // just after a tick, a pipe that connects causes no early one

    std::minstd_rand random;
    swarm pipes;
    for (i64 task = 0; task < state.range(0); ++task) add_task(bench, state.range(1), random, pipes);
    bench.engine.settings.set("env", "user_global_udt_connection_limit", pipes.connected_over_udt);

    for ([[maybe_unused]] auto round : state) {
        if (found == caches::cold) {
            state.PauseTiming();
            flush_caches();
            state.ResumeTiming();
        }
        bench.engine.advance(tick_interval);
    }

    const i64 opened_too_soon = pipes.count_opened();
    bench.engine.settings.set("env", "user_global_udt_connection_limit", pipes.connected_over_udt + 1);
    bench.engine.advance(tick_interval);
    if (opened_too_soon != 0 || pipes.count_opened() != 1) state.SkipWithError("the ticks did not hold the UDT limit");
}

void usual_and_tenfold(benchmark::internal::Benchmark* run) {
    run->ArgNames({"tasks", "pipes"})
        ->Args({usual_tasks, usual_pipes})
        ->Args({usual_tasks * 10, usual_pipes})
        ->Args({usual_tasks, usual_pipes * 10})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(global_tick, warm, caches::warm)->Apply(usual_and_tenfold);
BENCHMARK_CAPTURE(global_tick, cold, caches::cold)->Apply(usual_and_tenfold)->Iterations(cold_rounds);

} // namespace
} // namespace rangeherd::bench
