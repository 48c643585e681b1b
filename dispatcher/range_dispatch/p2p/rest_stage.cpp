// The pipes that still need ranges take what blank space is left, and then turn to the blocks of other pipes.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

constexpr u64 finishing_percent = 5;
constexpr u32 max_average_overlap = 3;

} // namespace

// The listed blocks point into the map, which the cycle builds anew.
void normal_dispatcher_imp::forget_rest_lists() {
    _contenders.clear();
    _rest_blocks.clear();
    _are_rest_blocks_stale = true;
}

// The blocks are listed again before the next walk.
void normal_dispatcher_imp::rest_blocks_outdated() { _are_rest_blocks_stale = true; }

// Its figures are taken again when next asked for, and so are the copies that the listed blocks hold.
void normal_dispatcher_imp::figures_outdated(const data_pipe_wrapper* pipe) {
    _are_rest_blocks_stale = true;
    _contenders.erase(pipe);
}

void normal_dispatcher_imp::dispatch_rest_pipes() {
    LOG_SCOPE(log, debug, concat(addressed{this}, "enter dispatch_rest_pipes "),
              concat(addressed{this}, "exit dispatch_rest_pipes "));
    LOG_DEBUG(log, addressed{this}, "_is_about_to_finish :", percent_needed() <= finishing_percent);
    if (_need_dispatch_pipes.empty()) return;

    if (_permit_overlap_download) {
        calc_average_overlap_pipes();
        for (auto pipe = _need_dispatch_pipes.begin(); pipe != _need_dispatch_pipes.end();) {
            const bool has_joined = (*pipe)->can_download_ranges().is_overlap(_ranges.error_ranges()) &&
                                    try_pipe_overlap_error_range(*pipe);
            pipe = has_joined ? _need_dispatch_pipes.erase(pipe) : std::next(pipe);
        }
    }
    for (const cycle_pipe& pipe : _need_dispatch_pipes)
        if (pipe->can_download_ranges().is_overlap(_ranges.uncomplete_ranges())) dispatch_one_rest_pipe(pipe);
}

// While there are more unfinished blocks than pipes of a kind, none of that kind overlaps an error range.
void normal_dispatcher_imp::calc_average_overlap_pipes() {
    const auto servers = static_cast<u32>(
        std::count_if(_dispatchable_pipes.begin(), _dispatchable_pipes.end(), std::mem_fn(&cycle_pipe::is_server)));
    const u32 peers = count_of(_dispatchable_pipes) - servers;

    // Beyond the number of pipes, the exact number of blocks makes no difference.
    const bool has_many_blocks = _density_records.size() > _dispatchable_pipes.size();
    const u32 blocks = has_many_blocks ? count_of(_density_records) : count_unfinished_blocks();

    const bool is_about_to_finish = percent_needed() < finishing_percent;
    const auto per_block = [&](u32 pipes) {
        return std::clamp(blocks != 0 ? pipes / blocks : 1, is_about_to_finish ? 1U : 0U, max_average_overlap);
    };
    _average_overlap_server_pipes = per_block(servers);
    _average_overlap_p2p_pipes = per_block(peers);
    LOG_INFO(log, "_average_overlap_server_pipes: ", _average_overlap_server_pipes,
             " _average_overlap_p2p_pipes: ", _average_overlap_p2p_pipes);
}

u32 normal_dispatcher_imp::count_unfinished_blocks() {
    insert_block_border({0, _ranges.file_size()});
    u32 blocks = _cur_map.end()->is_completed ? 0 : 1;
    for (const map_item item : _cur_map)
        if (!item->is_completed) ++blocks;
    return blocks;
}

u64 normal_dispatcher_imp::percent_needed() const { return _uncomplete_length * 100 / _ranges.file_size(); }

void normal_dispatcher_imp::dispatch_one_rest_pipe(const cycle_pipe& pipe) {
    if (!is_need_more(pipe)) return;
    candidate_list candidates = take_blanks_and_find_candidates(pipe);
    for (rest_block_candidate& candidate : candidates) candidate.calc_order_key();
    std::stable_sort(candidates.begin(), candidates.end(), rest_block_candidate_greater);

    for (const rest_block_candidate& candidate : candidates) {
        const u64 need = calc_need_len(pipe);
        if (need == 0) return;

        const bool is_cut = candidate.kind == rest_block_candidate::cut;
        LOG_TRACE(log, addressed{this}, is_cut ? "select cut block  : " : "select overlap block  : ", pipe.wrapper,
                  " assign_range_to_pipe :", candidate.block.to_string());
        const range r{candidate.block.pos, std::min(candidate.block.length, need)};
        if (is_cut)
            assign_range_to_pipe(r, pipe.wrapper);
        else
            assign_range_to_pipe1(r, pipe.wrapper);
    }
}

// Walks over all that the pipe can serve. There are no candidates when blank space has satisfied it.
normal_dispatcher_imp::candidate_list normal_dispatcher_imp::take_blanks_and_find_candidates(const cycle_pipe& pipe) {
    if (_are_rest_blocks_stale) list_rest_blocks();
    _overlap_verdicts.assign(2 * _rest_holders.size(), std::nullopt);
    _walk_is_logged = log.is_enabled(log_level::debug);
    const contender newcomer = newcomer_figures(*pipe.wrapper);
    candidate_list candidates;
    u64 need = calc_need_len(pipe);
    auto block = _rest_blocks.cbegin();
    for (const range& servable : pipe->can_download_ranges()) {
        while (block != _rest_blocks.cend() && block->bounds.pos < servable.end()) {
            if (block->bounds.end() <= servable.pos || block->is_held_by(pipe.wrapper)) {
                ++block;
            } else if (block->holder != nullptr) {
                if (const auto candidate = assign_overlap_or_cut(*block, *pipe.wrapper, newcomer, servable))
                    candidates.push_back(*candidate);
                block += block->span == block->bounds ? 1 : 2;
            } else {
                const range blank = range_intersect(block->bounds, servable);
                assign_range_to_pipe({blank.pos, std::min(blank.length, need)}, pipe.wrapper);
                if (blank.length >= need || !pipe->is_keep_alive()) return {};
                need -= blank.length;
                if (blank.end() < block->bounds.end()) break; // the next servable range may reach into it too
                ++block;
            }
        }
    }
    return candidates;
}

} // namespace rangeherd
