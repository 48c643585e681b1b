#pragma once

#include "host/objects/engine.h"
#include "host/scenario/scenario.h"
#include "platform/cpu_time.h"

#include <cmath>

namespace rangeherd::host {

// Moments are milliseconds from the start of the run.
inline constexpr u64 never = ~u64{0};
inline constexpr u64 ms_per_second = 1000;

inline u64 to_ms(double seconds) { return static_cast<u64>(std::llround(seconds * ms_per_second)); }
inline double to_seconds(u64 ms) { return static_cast<double>(ms) / ms_per_second; }

// What all parts of a run share: the engine, the things still to happen, and the meter of the module's time.
class world {
public:
    using action = std::function<void()>;

    world(u32 start_tick, bool reentrant, engine_duties its_duties)
        : objects(start_tick), is_reentrant(reentrant), duties(its_duties) {}

    u64 now() const { return objects.timers.elapsed_ms(); }

    // Actions for one moment run in the order in which they were planned.
    void at(u64 moment, action planned) { _agenda.emplace(std::max(moment, now()), std::move(planned)); }

    // For a pipe's answer to a call from the module: inside that call in a re-entrant engine, else right after it.
    void in_reply(action reply) { is_reentrant ? reply() : at(now(), std::move(reply)); }

    // Fires the module's timers and runs the planned actions, up to and including that moment.
    void run_until(u64 moment);

    void cancel_plans() { _agenda.clear(); }

    // Every call into the module goes through here.
    template <class Call>
    void in_module(Call&& call) {
        if (_is_in_module) return call();
        _is_in_module = true;
        const auto before = platform::thread_cpu_time();
        call();
        _module_time += platform::thread_cpu_time() - before;
        _is_in_module = false;
    }

    std::chrono::nanoseconds module_time() const { return _module_time; }

    engine objects;
    const bool is_reentrant;
    const engine_duties duties;

private:
    std::multimap<u64, action> _agenda;
    std::chrono::nanoseconds _module_time{};
    bool _is_in_module = false;
};

} // namespace rangeherd::host
