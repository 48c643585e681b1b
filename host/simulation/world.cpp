/*
 * Advances the virtual clock from one due event to the next.
 */
#include "host/simulation/world.h"

#include <algorithm>

namespace rangeherd::host {
namespace {

template <class Queue>
u64 first_moment(const Queue& queue) {
    return queue.empty() ? never : queue.begin()->first;
}

} // namespace

void world::run_until(u64 moment) {
    for (;;) {
        const u64 timer_due = first_moment(objects.timers.pending());
        const u64 action_due = first_moment(_agenda);
        if (std::min(timer_due, action_due) > moment) break;
        // At the same moment, the module's timers fire before planned actions.
        if (timer_due <= action_due) {
            in_module([&] { objects.advance(timer_due - now()); });
        } else {
            objects.advance(action_due - now());
            // Taken off the agenda before it runs, because it may plan more. What it adds up to
            // this moment still runs in this loop.
            _agenda.extract(_agenda.begin()).mapped()();
        }
    }
    // Brings the clock to the requested moment even if nothing was due.
    objects.advance(moment - now());
}

} // namespace rangeherd::host
