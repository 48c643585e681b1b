#include "host/objects/timer_service.h"

#include "platform/virtual_clock.h"

#include <algorithm>

namespace rangeherd::host {

timer_service::timer_service(u32 start_tick) : _start_tick(start_tick) { set_clock(0); }

timer_service::~timer_service() {
    // A timer that is left belongs to a module that may be gone, so its sink is not called.
    for (auto& [due, left] : _pending) static_cast<void>(left.sink.detach());
    platform::use_real_time();
}

void timer_service::set_clock(u64 elapsed_ms) {
    _elapsed_ms = elapsed_ms;
    platform::set_virtual_time(tick(), start_ms_since_1970 + static_cast<i64>(elapsed_ms));
}

// A period of 0 must not keep the clock from moving.
void timer_service::schedule(const timer& next) { _pending.emplace(_elapsed_ms + std::max(next.period_ms, 1U), next); }

void timer_service::advance(u64 ms) {
    const u64 until = _elapsed_ms + ms;
    while (!_pending.empty() && _pending.begin()->first <= until) {
        const auto due = _pending.extract(_pending.begin());
        const timer& fired = due.mapped();
        set_clock(due.key());
        if (fired.repeats) schedule(fired);
        fired.sink->OnTimer(fired.id);
    }
    set_clock(std::max(until, _elapsed_ms));
}

HRESULT timer_service::SetTimer(IAsynTimerEvents* sink, u32 id, u32 period_ms, u32 flag) {
    const timer next{com_ptr(sink), id, period_ms, flag == 1};
    KillTimer(sink, id);
    schedule(next);
    return S_OK;
}

HRESULT timer_service::KillTimer(IAsynTimerEvents* sink, u32 id) {
    std::erase_if(_pending,
                  [&](const auto& entry) { return entry.second.sink.get() == sink && entry.second.id == id; });
    return S_OK;
}

HRESULT timer_service::KillTimers(IAsynTimerEvents* sink) {
    std::erase_if(_pending, [&](const auto& entry) { return entry.second.sink.get() == sink; });
    return S_OK;
}

} // namespace rangeherd::host
