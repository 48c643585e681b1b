// What every benchmark stands on: the built module, started by the stand-in engine with logging off.
// Time is virtual, so no timer fires unless a benchmark advances `engine`.
#pragma once

#include "host/objects/plugin.h"

namespace rangeherd::bench {

host::entry_points silent_module();

struct setting {
    const char* section;
    const char* key;
    i64 value;
};

class rig {
public:
    // The settings are stored before the module starts.
    explicit rig(std::initializer_list<setting> settings = {});

    // The rig keeps the bridge, and releases it before the module stops.
    IDispatcherBridge& open_bridge(host::task& download);

    host::engine engine;

private:
    host::plugin _plugin;
    std::vector<com_ptr<IDispatcherBridge>> _bridges;
};

// Adds the source with one connected pipe. The source becomes passive, so that connect dispatch leaves it alone.
host::pipe& connect_passive(IDispatcherBridge& bridge, host::resource& source);

// The pipe receives that much of its work, and asks for more when it runs low.
void feed(host::pipe& pipe, u64 bytes);

} // namespace rangeherd::bench
