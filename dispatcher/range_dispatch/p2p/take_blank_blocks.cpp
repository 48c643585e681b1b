// What a pipe takes when the priority stage or the rare stage offers it a range.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {

// Only a server pipe is treated differently for a priority range. A peer is bounded by the range
// either way.
bool normal_dispatcher_imp::try_assign_pipe(const range& r, const cycle_pipe& pipe) {
    return pipe.is_server() ? try_assign_svr_pipe(r, pipe, false) : try_assign_keep_alive_pipe(r, pipe);
}

bool normal_dispatcher_imp::try_assign_pipe_prior(const range& r, const cycle_pipe& pipe) {
    return pipe.is_server() ? try_assign_svr_pipe(r, pipe, true) : try_assign_keep_alive_pipe(r, pipe);
}

// A server gets one run of blank blocks. It starts inside `r`, and only a priority range also bounds it.
bool normal_dispatcher_imp::try_assign_svr_pipe(const range& r, const cycle_pipe& pipe, bool prior) {
    LOG_TRACE(log, addressed{this}, "enter try_assign_svr_pipe");
    // The caller must already have put a border at `r.pos`, since the walk can only start on an
    // item.
    map_item item = _cur_map.first_item_from(r.pos);
    SKARNEL_ASSERT_AS(item.pos() == r.pos, "i->first == r_r.pos()");

    const range servable = first_servable_range(*pipe.wrapper);
    // A start outside the first servable range ends the search at once, even if `r` reaches into
    // that range further on.
    for (; item.pos() >= servable.pos && item.pos() < servable.end(); ++item) {
        if (item.pos() >= r.end()) return false;
        if (!item->is_blank()) continue;
        const blank_run run = extend_blank_run(item, r, pipe, prior);
        assign_range_to_pipe(run.bounds, pipe.wrapper);
        LOG_TRACE(log, addressed{this}, run.ending);
        return true;
    }
    LOG_TRACE(log, addressed{this}, "exit try_assign_svr_pipe..");
    return false;
}

normal_dispatcher_imp::blank_run normal_dispatcher_imp::extend_blank_run(map_item first, const range& r,
                                                                         const cycle_pipe& pipe, bool prior) {
    const u64 start = first.pos();
    const u64 need = calc_need_len(pipe);
    const u64 servable_end = first_servable_range(*pipe.wrapper).end();
    const u32 first_density = density_at(block_align_down(start));
    const auto up_to = [start](u64 end, const char* ending) { return blank_run{range::between(start, end), ending}; };

    // The density check below reads only the block in which an item starts, so the stretch needs
    // its block borders before the walk.
    insert_block_border({start, std::max<u64>(need, 1)});
    map_item item = first;
    for (; item.pos() < servable_end; ++item) {
        // The state of an item is checked before its length, so a finished or busy item ends the
        // run at its own start and lends it no bytes.
        if (!item->is_ordinary()) return up_to(item.pos(), "exit try_assign_svr_pipe find completed range.");
        if (!item->pipes.empty()) return up_to(item.pos(), "exit try_assign_svr_pipe to find assigned block.");
        if (item.end() > servable_end) return up_to(servable_end, "exit try_assign_svr_pipe expect len ...");
        // The cut may fall inside an item: from 100 with a need of 50, an item that ends at 180
        // gives 100 to 150.
        if (item.end() - start >= need) return up_to(start + need, "exit try_assign_svr_pipe expect len ...");
        if (prior && item.end() >= r.end()) return up_to(r.end(), "exit try_assign_svr_pipe pri range ..");

        // Blocks that more peers hold are left to them.
        if (!prior && density_at(block_align_down(item.pos())) < first_density)
            return up_to(item.pos(), "exit try_assign_svr_pipe rare block ...");
    }
    // An item that crosses the end of the servable range has returned above, so the run stops
    // exactly where that range does.
    return up_to(item.pos(), "exit try_assign_svr_pipe to file end.");
}

// A peer gets every blank part of `r` that it can serve, until its need is met.
bool normal_dispatcher_imp::try_assign_keep_alive_pipe(const range& r, const cycle_pipe& pipe) {
    const u64 need = calc_need_len(pipe);
    if (need == 0) {
        LOG_TRACE(log, addressed{this}, "exit try_assign_keep_alive_pipe, to_assign_len: ", need);
        return false;
    }

    // The need is read once and counted against here. With a need of 40 and blanks at 0 to 30 and
    // 60 to 100, the pieces are 0 to 30 and 60 to 70.
    u64 taken = 0;
    for (const range& servable : pipe->can_download_ranges().ranges_from(r.pos)) {
        if (servable.pos >= r.end() || taken == need) break;

        // By position, because every assignment may split the block.
        for (range rest = range_intersect(servable, r); !rest.empty() && taken < need;) {
            const map_item item = _cur_map.item_at(rest.pos);
            const u64 length = range_intersect(item.bounds(), rest).length;
            if (item->is_blank()) {
                const range piece{rest.pos, std::min(length, need - taken)};
                assign_range_to_pipe(piece, pipe.wrapper);
                taken += piece.length;
            }
            // The step passes the whole part of the item, blank or busy. A piece shorter than that
            // part has met the need, so the loop ends anyway.
            rest.advance(length);
        }
    }
    return taken > 0;
}

} // namespace rangeherd
