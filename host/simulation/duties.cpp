#include "host/simulation/duties.h"

#include <algorithm>

namespace rangeherd::host {
namespace {

// Long enough for any sound connect, handshake or pause between two pieces of data.
constexpr u64 time_out_ms = 60'000;

// A corrector that has sent nothing of its block for this long makes way for another.
constexpr u64 corrector_patience_ms = 10'000;

bool is_receiving(const resource& source) {
    return std::any_of(source.pipes.begin(), source.pipes.end(),
                       [](const pipe* each) { return each->is_open() && each->download_speed > 0; });
}

bool has_open_pipe(const resource& source) {
    return std::any_of(source.pipes.begin(), source.pipes.end(), std::mem_fn(&pipe::is_open));
}

} // namespace

// Until the size is known, the module could only give out open ends, which every pipe fetches from where it stands.
// A playing task is left out: in progressive mode DispatchRanges announces bad ranges, and the player fetches by play
// order.
bool dispatches_on_size(const engine_duties& duties, const task_setup& file) {
    return duties.dispatch_on_size && !file.progressive;
}

bool comes_back(const source& gone, u64 now) { return gone.face.abandoned && !gone.is_dead(now); }

bool pipe_watch::gives_up(const pipe& watched, u64 now) {
    if (watched.state == pipe::phase::connecting) return _duties.connect_time_out && now - _stage_began >= time_out_ms;
    if (watched.state != pipe::phase::connected) return false;
    if (watched.assigned.empty()) _heard_at = now;
    return _duties.time_out && now - _heard_at >= time_out_ms;
}

void corrector_duty::fail(range block, const std::vector<const resource*>& senders) {
    // So that the next failure has one sender, who then shows itself.
    repair& state = _repairs[block.pos];
    const bool is_caught = senders.size() == 1 && state.corrector == senders.front();
    state.corrector = nullptr;
    if (is_caught) bar(*senders.front());
    if (senders.size() > 1) state.has_one_corrector = _is_on;
}

void corrector_duty::sent_part(range block, const resource& sender, u64 now) {
    const auto repaired = _repairs.find(block.pos);
    if (repaired != _repairs.end() && repaired->second.corrector == &sender) repaired->second.heard_at = now;
}

// It may still correct a block that no other source could.
void corrector_duty::bar(const resource& caught) {
    _barred.insert(&caught);
    for (auto& [pos, state] : _repairs) {
        if (state.corrector == &caught) state.corrector = nullptr;
    }
}

bool corrector_duty::is_at_work(const repair& state, u64 now) {
    const resource* holder = state.corrector;
    return holder != nullptr && !holder->abandoned && has_open_pipe(*holder) &&
           now - state.heard_at < corrector_patience_ms;
}

// Of the sources that could fetch the block now and have not had their turn at it, the fastest seen, and of equals
// one that is receiving data. A slow corrector would hold a large block for hours; a silent one soon makes way.
const resource* corrector_duty::choose(range block, repair& state,
                                       const std::function<bool(const resource&)>& is_ruled_out) const {
    const auto is_able = [&](const resource& each) {
        return !each.abandoned && each.holds.contains(block) && has_open_pipe(each) && !is_ruled_out(each) &&
               !state.had_turn.contains(&each);
    };
    const auto rank = [](const source& each) { return std::pair(each.top_speed_seen, is_receiving(each.face)); };
    for (int round = 0; round < 2; ++round) {
        const source* best = nullptr;
        for (const source& each : _sources) {
            if (is_able(each.face) && (best == nullptr || rank(each) > rank(*best))) best = &each;
        }
        if (best != nullptr) return &best->face;
        state.had_turn.clear();
    }
    return nullptr;
}

bool corrector_duty::allows(range block, const resource& candidate, u64 now,
                            const std::function<bool(const resource&)>& is_ruled_out) {
    const auto found = _repairs.find(block.pos);
    if (found == _repairs.end() || !found->second.has_one_corrector) return true;
    repair& state = found->second;
    if (!is_at_work(state, now)) {
        if (state.corrector != nullptr) state.had_turn.insert(state.corrector);
        state.corrector = choose(block, state, is_ruled_out);
        state.heard_at = now;
    }
    return state.corrector == &candidate;
}

} // namespace rangeherd::host
