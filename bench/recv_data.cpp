// The one call that an engine makes for every block it receives.
#include "bench/rig.h"
#include "platform/virtual_clock.h"

#include <benchmark/benchmark.h>

namespace rangeherd::bench {
namespace {

constexpr u64 block = 16 * 1024;

void recv_data(benchmark::State& state) {
    rig bench;
    platform::use_real_time(); // reading the clock is part of the cost
    host::task& download = bench.engine.add_task(u64{1} << 40);
    IDispatcherBridge& bridge = bench.open_bridge(download);
    std::vector<host::pipe*> pipes;
    for (i64 i = 0; i < state.range(0); ++i)
        pipes.push_back(&connect_passive(bridge, download.add_resource(host::kinds::peer)));

    std::size_t next = 0;
    for ([[maybe_unused]] auto round : state) {
        pipes[next]->raise(&IDataPipeEvents::OnRecvData, u64{0}, block);
        if (++next == pipes.size()) next = 0;
    }
}

BENCHMARK(recv_data)->ArgName("pipes")->Arg(10)->Arg(1000);

} // namespace
} // namespace rangeherd::bench
