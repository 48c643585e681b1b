#pragma once

#include "host/scenario/scenario.h"
#include "host/simulation/dice.h"
#include "host/simulation/world.h"

namespace rangeherd::host {

// The far end of a resource: a server or a peer, with its speed and its fate.
struct source {
    source(task& owner, const task_setup& file, const source_setup& its_setup, dice its_luck);

    bool is_dead(u64 now) const { return now >= dies_at; }
    bool sends(u64 now) const { return now < std::min(stalls_at, dies_at); }

    // With all the pipes that it allows.
    u64 top_speed() const;

    const source_setup& setup;
    resource& face;
    dice luck;
    u32 speed; // of each pipe
    u64 joins_at;
    u64 stalls_at;
    u64 dies_at;

    range_set kept; // its bytes that are in the file
    u64 sent_bytes = 0;
    u32 opens = 0;
    u32 failures = 0;
    u32 abandons = 0;
    u32 top_speed_seen = 0; // of one pipe
};

} // namespace rangeherd::host
