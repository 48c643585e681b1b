#include "host/simulation/file_store.h"

#include <algorithm>

namespace rangeherd::host {

namespace {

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

file_store::file_store(task& its_task, const task_setup& its_setup, std::deque<source>& its_sources, bool one_corrector)
    : _task(its_task), _setup(its_setup), _sources(its_sources), _has_one_corrector(one_corrector) {}

u64 file_store::now() const { return _task.owner.timers.elapsed_ms(); }

range file_store::block_at(u64 pos) const {
    const u64 start = pos - pos % _setup.block_size;
    return {start, std::min<u64>(_setup.block_size, _setup.size - start)};
}

void file_store::write(source& sender, range bytes) {
    for (const range& fresh : _task.needed.within(bytes)) keep(sender, fresh);
    for (const range& block : _task.errors) {
        if (!block.overlaps(bytes)) continue;
        const range part = range::between(std::max(block.pos, bytes.pos), std::min(block.end(), bytes.end()));
        _task.corrections[block.pos][sender.face.id].add(part);
        const auto repaired = _repairs.find(block.pos);
        if (repaired != _repairs.end() && repaired->second.corrector == &sender.face) repaired->second.heard_at = now();
    }
}

void file_store::keep(source& sender, range bytes) {
    if (sender.setup.corrupts > 0) {
        for (u64 pos = block_at(bytes.pos).pos; pos < bytes.end(); pos += _setup.block_size) {
            const bool is_first_touch = !sender.kept.overlaps(block_at(pos));
            if (is_first_touch && sender.luck.chance(sender.setup.corrupts)) _tainted.insert(pos);
        }
    }
    sender.kept.add(bytes);
}

std::vector<range> file_store::check_blocks(range bytes) {
    const auto is_complete = [this](range block) { return !_task.needed.overlaps(block); };

    std::vector<range> bad;
    const auto past_last = _tainted.lower_bound(bytes.end());
    for (auto pos = _tainted.lower_bound(block_at(bytes.pos).pos); pos != past_last; ++pos) {
        if (is_complete(block_at(*pos))) bad.push_back(block_at(*pos));
    }
    for (const range& block : bad) reject(block);

    for (const range& block : std::vector(_task.errors)) {
        if (!block.overlaps(bytes) || !is_complete(block)) continue;
        _task.mend(block);
        _culprits.erase(block.pos);
        _repairs.erase(block.pos);
    }
    return bad;
}

void file_store::reject(range block) {
    std::vector<const resource*> senders;
    for (source& each : _sources) {
        if (each.kept.overlaps(block)) senders.push_back(&each.face);
        each.kept.remove(block);
    }
    // With several senders, a checksum cannot tell whose bytes were wrong.
    if (senders.size() == 1) _culprits[block.pos].insert(senders.front());

    // So that the next failure has one sender, who then shows itself.
    repair& state = _repairs[block.pos];
    const bool is_caught = senders.size() == 1 && state.corrector == senders.front();
    state.corrector = nullptr;
    if (is_caught) bar(*senders.front());
    if (senders.size() > 1) state.has_one_corrector = _has_one_corrector;

    ++_corrupt_blocks;
    _tainted.erase(block.pos);
    _task.spoil(block);
}

// It may still correct a block that no other source could.
void file_store::bar(const resource& caught) {
    _barred.insert(&caught);
    for (auto& [pos, state] : _repairs) {
        if (state.corrector == &caught) state.corrector = nullptr;
    }
}

bool file_store::is_blamed(range block, const resource& candidate) const {
    const auto found = _culprits.find(block.pos);
    return _barred.contains(&candidate) || (found != _culprits.end() && found->second.contains(&candidate));
}

bool file_store::has_unblamed_source(range block) const {
    return std::any_of(_sources.begin(), _sources.end(), [&](const source& other) {
        const bool is_there = now() >= other.joins_at && other.sends(now()) && !other.face.abandoned;
        return is_there && other.face.holds.contains(block) && !is_blamed(block, other.face);
    });
}

bool file_store::is_at_work(const repair& state) const {
    const resource* holder = state.corrector;
    return holder != nullptr && !holder->abandoned && has_open_pipe(*holder) &&
           now() - state.heard_at < corrector_patience_ms;
}

// Of the sources that could fetch the block now and have not had their turn at it, the fastest seen, and of equals
// one that is receiving data. A slow corrector would hold a large block for hours; a silent one soon makes way.
const resource* file_store::choose_corrector(range block, repair& state) const {
    const bool may_blame = has_unblamed_source(block);
    const auto is_able = [&](const resource& each) {
        return !each.abandoned && each.holds.contains(block) && has_open_pipe(each) &&
               !(may_blame && is_blamed(block, each)) && !state.had_turn.contains(&each);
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

bool file_store::may_correct(range block, const resource& candidate) {
    if (is_blamed(block, candidate) && has_unblamed_source(block)) return false;

    const auto found = _repairs.find(block.pos);
    if (found == _repairs.end() || !found->second.has_one_corrector) return true;
    repair& state = found->second;
    if (!is_at_work(state)) {
        if (state.corrector != nullptr) state.had_turn.insert(state.corrector);
        state.corrector = choose_corrector(block, state);
        state.heard_at = now();
    }
    return state.corrector == &candidate;
}

} // namespace rangeherd::host
