// What the module keeps for each pipe, and whether that grows. The heap is shared, so the engine's part counts too.
#include "bench/rig.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace rangeherd::bench {
namespace {

// Large enough that no benchmark here reaches its end: 20 peers at 50,000 bytes a second take at
// most 3.9 billion bytes in 65 minutes, out of some 17.2 billion.
constexpr u64 file_size = u64{16} << 30;
constexpr u64 minute_ms = 60'000;

struct task_kind {
    u8 link_rank;
    u32 mode;
};
constexpr task_kind server_strategy{255, NORMAL_DISPATCH};
constexpr task_kind p2p_strategy{80, NORMAL_DISPATCH};
constexpr task_kind progressive{255, PROGRESSIVE_DISPATCH};

// The bytes that malloc has handed out and not got back. Large blocks are mapped on their own and
// do not show in `uordblks`, so `hblkhd` is added.
double heap_in_use() {
    const auto heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd);
}

// A task whose peers all download at the same steady speed.
class steady_task {
public:
    explicit steady_task(task_kind kind) {
        _bridge.SetBlockSize(4 * 1024 * 1024);
        _bridge.set_link_rank(kind.link_rank);
        _bridge.SetPermitOverlapDownload(kind.mode, 1);
    }

    void add_peers(int count) {
        for (int i = 0; i < count; ++i)
            _pipes.push_back(&connect_passive(_bridge, _download.add_resource(host::kinds::peer)));
    }

    void run(u64 ms) {
        for (u64 time = 0; time < ms; time += 1000) {
            _bench.engine.advance(1000);
            for (host::pipe* pipe : _pipes) feed(*pipe, 50'000);
        }
    }

private:
    // The order of declaration matters: the task comes from the engine in `_bench`, and the bridge
    // from the rig and the task. The rig is also destroyed after the list of pipes that point into
    // it.
    rig _bench;
    host::task& _download = _bench.engine.add_task(file_size);
    IDispatcherBridge& _bridge = _bench.open_bridge(_download);
    std::vector<host::pipe*> _pipes;
};

// Each pipe has a source of its own, whose memory is included, as are the range sets.
void memory_per_pipe(benchmark::State& state, task_kind kind) {
    constexpr int added = 200;
    for ([[maybe_unused]] auto round : state) {
        steady_task task(kind);
        // One peer runs for 15 seconds before the first reading, so that what the task sets up
        // once is not charged to the 200 pipes added later.
        task.add_peers(1);
        task.run(minute_ms / 4);
        const double before = heap_in_use();
        task.add_peers(added);
        task.run(minute_ms / 4);
        state.counters["bytes"] = (heap_in_use() - before) / added;
    }
}

void memory_over_an_hour(benchmark::State& state, task_kind kind) {
    for ([[maybe_unused]] auto round : state) {
        steady_task task(kind);
        task.add_peers(20);
        task.run(5 * minute_ms);
        // Read after five minutes of downloading, so that the counter shows the hour alone. It
        // goes below zero when the hour frees more than it takes.
        const double before = heap_in_use();
        task.run(60 * minute_ms);
        state.counters["grown_bytes"] = heap_in_use() - before;
    }
}

void once(benchmark::internal::Benchmark* run) { run->Iterations(1)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(memory_per_pipe, server_strategy, server_strategy)->Apply(once);
BENCHMARK_CAPTURE(memory_per_pipe, p2p_strategy, p2p_strategy)->Apply(once);
BENCHMARK_CAPTURE(memory_per_pipe, progressive, progressive)->Apply(once);
BENCHMARK_CAPTURE(memory_over_an_hour, server_strategy, server_strategy)->Apply(once);
BENCHMARK_CAPTURE(memory_over_an_hour, p2p_strategy, p2p_strategy)->Apply(once);
BENCHMARK_CAPTURE(memory_over_an_hour, progressive, progressive)->Apply(once);

} // namespace
} // namespace rangeherd::bench
