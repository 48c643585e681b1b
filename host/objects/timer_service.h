#pragma once

#include "host/objects/counted.h"

#include <rangeherd/services.h>

#include <map>

namespace rangeherd::host {

// The timers, and the virtual clock that the whole process reads while this object lives.
class timer_service final : public counted<IAsynTimerService> {
public:
    struct timer {
        com_ptr<IAsynTimerEvents> sink;
        u32 id = 0;
        u32 period_ms = 0;
        bool repeats = false;
    };

    // The time of day at which every run starts: 1 January 2020, 12:00 UTC.
    static constexpr i64 start_ms_since_1970 = 1'577'880'000'000;

    explicit timer_service(u32 start_tick);
    ~timer_service() override;

    // Moves the clock on. Each timer that falls due fires at its own moment; ties go in the order of setting.
    void advance(u64 ms);

    u64 elapsed_ms() const { return _elapsed_ms; }
    u32 tick() const { return static_cast<u32>(_start_tick + _elapsed_ms); }

    // By the value of `elapsed_ms` at which they are due.
    const std::multimap<u64, timer>& pending() const { return _pending; }

    HRESULT RANGEHERD_CALL SetTimer(IAsynTimerEvents* sink, u32 id, u32 period_ms, u32 flag) override;
    HRESULT RANGEHERD_CALL KillTimer(IAsynTimerEvents* sink, u32 id) override;
    HRESULT RANGEHERD_CALL KillTimers(IAsynTimerEvents* sink) override;

private:
    void set_clock(u64 elapsed_ms);
    void schedule(const timer& next);

    u32 _start_tick;
    u64 _elapsed_ms = 0;
    std::multimap<u64, timer> _pending;
};

} // namespace rangeherd::host
