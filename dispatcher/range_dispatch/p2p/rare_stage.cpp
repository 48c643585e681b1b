// The blank blocks, in the order of the density records: begun ones first, then those that the fewest peers hold.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

bool has_blank_block(const item_span& items) {
    for (const map_item item : items)
        if (item->is_blank()) return true;
    return false;
}

} // namespace

void normal_dispatcher_imp::dispatch_rare_block_prior() {
    LOG_SCOPE(log, debug, concat(addressed{this}, "enter dispatch_rare_block_prior "),
              concat(addressed{this}, "exit dispatch_all_blocks... "));
    if (_density_records.empty()) return;

    // A pipe that holds nothing needed would be offered every block of the file in vain.
    cycle_pipe_list takers;
    for (const cycle_pipe& pipe : _need_dispatch_pipes)
        if (is_need_more(pipe) && pipe->can_download_ranges().is_overlap(_ranges.uncomplete_ranges()))
            takers.push_back(pipe);

    for (const density_record& record : _density_records) {
        if (takers.empty()) break;
        offer_block(record.bounds(), takers);
    }
    std::erase_if(_need_dispatch_pipes, [](const cycle_pipe& pipe) { return !is_need_more(pipe); });
}

// A taker leaves the list when it has enough.
void normal_dispatcher_imp::offer_block(const range& block, cycle_pipe_list& takers) {
    for (auto taker = takers.begin(); taker != takers.end();) {
        const cycle_pipe& pipe = *taker;
        const bool holds_some = pipe->can_download_ranges().is_overlap(block);
        if (!holds_some) {
            ++taker;
            continue;
        }
        if (!has_blank_block(_cur_map.items_over(block))) return;

        insert_block_border(block);
        const bool has_enough = try_assign_pipe(block, pipe) && !is_need_more(pipe);
        taker = has_enough ? takers.erase(taker) : std::next(taker);
    }
}

} // namespace rangeherd
