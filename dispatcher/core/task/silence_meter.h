#pragma once

#include "dispatcher/core/base/values.h"

#include <optional>
#include <utility>

namespace rangeherd {

// How long a pipe has had work and delivered nothing. Speeds do not show that: a pipe that never sends gets none.
class silence_meter {
public:
    // Longer than a choked peer usually waits for its turn.
    static constexpr u32 patience = 30 * ms_per_second;
    // The engine fails a pipe that has work and receives nothing for a minute; silence over work longer than this,
    // taken across reconnections, is one that the time-out did not end.
    static constexpr u32 stuck_after = 90 * ms_per_second;

    // The latest request alone: the time since a pipe without work was given some, until data comes in answer.
    void on_request() { _unanswered_since = tick_count(); }
    void on_answer() { _unanswered_since.reset(); }
    std::optional<u32> unanswered_for() const {
        return _unanswered_since ? std::optional(elapsed_since(*_unanswered_since)) : std::nullopt;
    }

    // All requests since the last delivery together, across closes, as of the last `update`.
    u32 total() const { return _total; }
    // A peer that calls again comes on a pipe of its own, and goes on with the silence of its last one.
    void resume(u32 total) { _total = total; }
    void update(u64 delivered_bytes, bool has_work) {
        const u32 now = tick_count();
        const u32 elapsed = now - std::exchange(_update_tick, now).value_or(now);
        if (delivered_bytes != std::exchange(_delivered_bytes, delivered_bytes))
            _total = 0;
        else if (has_work)
            _total = saturate(u64{_total} + elapsed);
    }

private:
    std::optional<u32> _unanswered_since;
    std::optional<u32> _update_tick;
    u64 _delivered_bytes = 0;
    u32 _total = 0;
};

} // namespace rangeherd
