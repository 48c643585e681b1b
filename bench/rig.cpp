#include "bench/rig.h"

#include <log4cplus/logger.h>

namespace rangeherd::bench {
namespace {

// The largest benchmarks have more pipes than a scenario may.
constexpr std::size_t engine_room = 4 * host::engine::max_resources;

} // namespace

host::entry_points silent_module() {
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    static const host::module_file module(RANGEHERD_MODULE_PATH);
    return module.entries();
}

rig::rig(std::initializer_list<setting> settings)
    : engine(host::engine::default_start_tick, engine_room), _plugin(engine, silent_module()) {
    for (const auto& [section, key, value] : settings) engine.settings.set(section, key, value);
    if (FAILED(_plugin.init())) throw host::module_error("the module does not start");
}

IDispatcherBridge& rig::open_bridge(host::task& download) {
    return *_bridges.emplace_back(_plugin.create_bridge(download));
}

host::pipe& connect_passive(IDispatcherBridge& bridge, host::resource& source) {
    source.passive = true;
    bridge.InsertResource(&source);
    host::pipe& accepted = source.accept_pipe();
    bridge.InsertPassivePipe(&accepted);
    return accepted;
}

void feed(host::pipe& pipe, u64 bytes) {
    // Ends early when a pipe has no work even after asking. A piece never crosses the end of a
    // work range, so 50,000 bytes may arrive in several pieces.
    while (bytes > 0) {
        if (pipe.assigned.length() < pipe.min_expected_length) pipe.ask_for_ranges();
        const auto work = pipe.next_work();
        if (!work) return;
        const u64 length = std::min(bytes, work->length);
        pipe.receive({work->pos, length});
        bytes -= length;
    }
}

} // namespace rangeherd::bench
