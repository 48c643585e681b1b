/*
 * Tracks which source delivered each block and decides by position alone which blocks fail their
 * check. Bytes pass through `write` while the task still counts them as needed. Once they are off
 * that list, `check_blocks` can tell which blocks are complete, fails the tainted ones and mends
 * the rest. A failure leaves blame behind, and `may_correct` reads it when a source asks for the
 * block again.
 */
#include "host/simulation/file_store.h"

#include <algorithm>

namespace rangeherd::host {

file_store::file_store(task& its_task, const task_setup& its_setup, std::deque<source>& its_sources, bool one_corrector)
    : _task(its_task), _setup(its_setup), _sources(its_sources), _correctors(one_corrector, its_sources) {}

u64 file_store::now() const { return _task.owner.timers.elapsed_ms(); }

range file_store::block_at(u64 pos) const {
    // The last block is cut at the end of the file: with blocks of 100 bytes in a file of 250,
    // position 230 gives 50 bytes from 200.
    const u64 start = pos - pos % _setup.block_size;
    return {start, std::min<u64>(_setup.block_size, _setup.size - start)};
}

void file_store::write(source& sender, range bytes) {
    // Bytes that are no longer needed are not kept, so a duplicate can neither taint a block nor
    // put blame on its sender.
    for (const range& fresh : _task.needed.within(bytes)) keep(sender, fresh);
    for (const range& block : _task.errors) {
        if (!block.overlaps(bytes)) continue;
        const range part = range::between(std::max(block.pos, bytes.pos), std::min(block.end(), bytes.end()));
        _task.corrections[block.pos][sender.face.id].add(part);
        _correctors.sent_part(block, sender.face, now());
    }
}

void file_store::keep(source& sender, range bytes) {
    if (sender.setup.corrupts > 0) {
        // Starts at the block's own position, because the bytes may begin in the middle of one.
        for (u64 pos = block_at(bytes.pos).pos; pos < bytes.end(); pos += _setup.block_size) {
            // One draw for a source and block, however many pieces the block arrives in. This
            // relies on `kept` growing only after the loop. A rejected block leaves `kept`, so
            // sending it again draws anew.
            const bool is_first_touch = !sender.kept.overlaps(block_at(pos));
            if (is_first_touch && sender.luck.chance(sender.setup.corrupts)) _tainted.insert(pos);
        }
    }
    sender.kept.add(bytes);
}

std::vector<range> file_store::check_blocks(range bytes) {
    const auto is_complete = [this](range block) { return !_task.needed.overlaps(block); };

    // Collected first and rejected afterwards, because `reject` erases from the set that this loop
    // walks.
    std::vector<range> bad;
    const auto past_last = _tainted.lower_bound(bytes.end());
    for (auto pos = _tainted.lower_bound(block_at(bytes.pos).pos); pos != past_last; ++pos) {
        if (is_complete(block_at(*pos))) bad.push_back(block_at(*pos));
    }
    for (const range& block : bad) reject(block);

    // Walks a copy, so that mending can change the task's own list. A block rejected just above is
    // needed again, hence not complete, and is passed over.
    for (const range& block : std::vector(_task.errors)) {
        if (!block.overlaps(bytes) || !is_complete(block)) continue;
        _task.mend(block);
        _culprits.erase(block.pos);
        _correctors.mend(block);
    }
    return bad;
}

void file_store::reject(range block) {
    std::vector<const resource*> senders;
    for (source& each : _sources) {
        if (each.kept.overlaps(block)) senders.push_back(&each.face);
        // Taken from every source, so that the next failure names only those who sent bytes since
        // this one.
        each.kept.remove(block);
    }
    // With several senders, a checksum cannot tell whose bytes were wrong.
    if (senders.size() == 1) _culprits[block.pos].insert(senders.front());

    _correctors.fail(block, senders);

    ++_corrupt_blocks;
    _tainted.erase(block.pos);
    _task.spoil(block);
}

bool file_store::is_blamed(range block, const resource& candidate) const {
    const auto found = _culprits.find(block.pos);
    return _correctors.is_barred(candidate) || (found != _culprits.end() && found->second.contains(&candidate));
}

bool file_store::has_unblamed_source(range block) const {
    return std::any_of(_sources.begin(), _sources.end(), [&](const source& other) {
        const bool is_there = now() >= other.joins_at && other.sends(now()) && !other.face.abandoned;
        return is_there && other.face.holds.contains(block) && !is_blamed(block, other.face);
    });
}

bool file_store::may_correct(range block, const resource& candidate) {
    // If every source that could serve the block is blamed, blame is waived, or nobody would be
    // left to fetch it.
    if (is_blamed(block, candidate) && has_unblamed_source(block)) return false;

    // Blame keeps a source away only while another could fetch the block.
    std::optional<bool> may_blame;
    return _correctors.allows(block, candidate, now(), [&](const resource& each) {
        if (!is_blamed(block, each)) return false;
        // Worked out at most once in a call, since the answer depends on the block and not on the
        // candidate.
        if (!may_blame) may_blame = has_unblamed_source(block);
        return *may_blame;
    });
}

} // namespace rangeherd::host
