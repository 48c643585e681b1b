#pragma once

#include "dispatcher/plugin/exports.h"
#include "host/objects/plugin.h"
#include "tests/support/notation.h"

#include <deque>
#include <gmock/gmock.h>

namespace rangeherd::test {

inline constexpr host::entry_points linked_module{DllGetClassObject, DllCanUnloadNow};

// One of the engine's tasks, with its bridge.
struct download {
    host::task& task;
    com_ptr<IDispatcherBridge> bridge;

    // Adds a source that holds the whole file, and tells the module.
    host::resource& add(i32 kind) { return insert(task.add_resource(kind)); }
    host::resource& insert(host::resource& source);

    // A connected pipe on a passive source of its own, which no connect dispatcher has a hand in.
    host::pipe& accept(i32 kind);

    com_ptr<IVellControl2> player() const { return query<IVellControl2>(*bridge); }
};

// The linked-in module under the stand-in engine. Every test ends by releasing all bridges, stopping the module
// and expecting that it has violated nothing and left nothing behind.
class plugin_test : public testing::Test {
protected:
    explicit plugin_test(u32 start_tick = host::engine::default_start_tick) : engine(start_tick) {}
    ~plugin_test() override;

    // Runs Init unless that has happened; most settings must be in the engine before.
    void start();
    // Releases the bridges and runs Uninit.
    void stop();

    download& add_download(u64 size, u32 type = ORDINARY_TASK);

    host::engine engine;
    host::plugin plugin{engine, linked_module};
    std::deque<download> downloads;

private:
    bool _is_started = false;
};

} // namespace rangeherd::test
