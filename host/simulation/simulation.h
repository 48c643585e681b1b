// Whole downloads against the module, on a simulated network and a virtual clock.
#pragma once

#include "host/simulation/download.h"

namespace rangeherd::host {

// The module keeps its state in globals, so a process runs one simulation at a time.
class simulation {
public:
    // Data moves in steps of this length. All else happens at its own millisecond.
    static constexpr u64 step_ms = 50;

    // Throws `scenario_error` or `module_error`.
    simulation(scenario plan, entry_points module);

    // Calls Init. Throws `module_error`.
    void start();

    // Every task is complete, or the time is up.
    bool is_over() const;
    void step();

    // Ends the tasks, stops the module and looks for what it has left behind.
    void finish();

    report make_report() const;

    u64 now() const { return _world.now(); }
    const std::deque<download>& downloads() const { return _downloads; }
    engine& objects() { return _world.objects; }

private:
    void report_congestion();
    void move_data();

    const scenario _plan;
    world _world;
    plugin _module;
    std::deque<download> _downloads;
    std::optional<u64> _link;
    u32 _congestion = 0;
};

// Runs a scenario to its end, and calls `after_step` on the way. A broken invariant ends the run as a violation.
// The module's loggers need a level first (logging.h). Throws `scenario_error` or `module_error`.
report run(const scenario& plan, entry_points module, const std::function<void(simulation&)>& after_step = {});

} // namespace rangeherd::host
