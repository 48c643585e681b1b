// What every engine does beyond obeying the module, and what it keeps for that. Each duty can be turned off
// (`engine_duties`), so that a run shows the module's bare behaviour.
#pragma once

#include "host/simulation/source.h"

#include <set>

namespace rangeherd::host {

// Trackers, source exchanges and peers that call again bring an abandoned source back about this much later.
inline constexpr u64 offer_again_ms = 60'000;

// `dispatch_on_size`: whether the engine hands the module the whole file once it learns the size of this task.
bool dispatches_on_size(const engine_duties& duties, const task_setup& file);

// `offer_again`: whether a source that was abandoned a while ago is offered anew. A dead one stays out.
bool comes_back(const source& gone, u64 now);

// `connect_time_out` and `time_out` for one pipe: an engine gives up on a connect or a handshake that has not ended
// within a minute, and on a connected pipe that has had work for a minute and received nothing.
class pipe_watch {
public:
    pipe_watch(const engine_duties& duties, u64 now) : _duties(duties), _stage_began(now), _heard_at(now) {}

    // At Open, connect begin and handshake begin.
    void begin_stage(u64 now) { _stage_began = now; }

    // Once connected, and whenever data arrives, the silence starts again.
    void hear(u64 now) { _heard_at = now; }

    // Whether the engine fails the pipe now. A pipe without work is not silent.
    bool gives_up(const pipe& watched, u64 now);

private:
    const engine_duties& _duties;
    u64 _stage_began; // of the connect or the handshake
    u64 _heard_at;    // the start of the silence
};

// `one_corrector`: a block that fails its check with bytes from more than one source can be blamed on none, so from
// then until it is sound one source at a time may correct it. If it fails again with its corrector as the only
// sender, that source is caught and may correct no block any more, unless no other source could.
class corrector_duty {
public:
    corrector_duty(bool is_on, const std::deque<source>& sources) : _is_on(is_on), _sources(sources) {}

    // The block failed its check with bytes from these sources.
    void fail(range block, const std::vector<const resource*>& senders);
    void sent_part(range block, const resource& sender, u64 now);
    void mend(range block) { _repairs.erase(block.pos); }

    bool is_barred(const resource& candidate) const { return _barred.contains(&candidate); }

    // Chooses a corrector when the block needs one. `is_ruled_out` tells the sources that blame keeps away.
    bool allows(range block, const resource& candidate, u64 now,
                const std::function<bool(const resource&)>& is_ruled_out);

private:
    struct repair {
        bool has_one_corrector = false;
        const resource* corrector = nullptr;
        u64 heard_at = 0; // when the corrector last sent some of the block, or was chosen
        std::set<const resource*> had_turn;
    };

    void bar(const resource& caught);
    static bool is_at_work(const repair& state, u64 now);
    const resource* choose(range block, repair& state, const std::function<bool(const resource&)>& is_ruled_out) const;

    const bool _is_on;
    const std::deque<source>& _sources;
    std::map<u64, repair> _repairs;    // of the blocks that are bad, by position
    std::set<const resource*> _barred; // caught as correctors
};

} // namespace rangeherd::host
