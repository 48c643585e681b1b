// Each waiting p2p pipe gets the piece that scores best for it, from the whole map or from a list of ranges.
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/division.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

// Of equal scores the later piece wins.
bool keep_if_better(std::optional<scored_piece>& best, const std::optional<scored_piece>& offer) {
    if (!offer || (best && offer->score < best->score)) return false;
    best = offer;
    return true;
}

// What is left of the range on either side of the piece takes its place in the list.
void remove_piece(std::vector<range>& list, std::vector<range>::iterator from, const range& piece) {
    std::vector<range> left;
    range_subtract(*from, piece, left);
    list.insert(list.erase(from), left.begin(), left.end());
}

} // namespace

u64 normal_dispatcher_imp2::idle_expect_len(const data_pipe_wrapper& pipe) const {
    return u64{_config.multiplicator_for_expect_len} * pipe.get_min_expected_sum_length();
}

// `give` answers the length that it gave. A pipe that got little waits on, to be topped up.
template <class Give>
void normal_dispatcher_imp2::serve_idle_p2p_pipes(Give give) {
    serve_each(_need_dispatch_p2p_pipes, [&](data_pipe_wrapper* pipe) {
        const u64 given = give(pipe, idle_expect_len(*pipe));
        if (given == 0) return false;
        if (given <= pipe->get_min_expected_sum_length()) {
            LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " assigned range too small, move it to not enough");
            _not_enough_p2p_pipes.push_back(pipe);
        }
        return true;
    });
}

void normal_dispatcher_imp2::dispatch_p2p_pipes() {
    LOG_SCOPE(log, trace,
              concat("enter dispatch_p2p_pipes, need dispatch p2p pipes count: ", _need_dispatch_p2p_pipes.size()),
              concat("exit dispatch_p2p_pipes, need dispatch p2p pipes count: ", _need_dispatch_p2p_pipes.size()));
    serve_idle_p2p_pipes([this](data_pipe_wrapper* pipe, u64 expect) { return dispatch_one_p2p_pipe(pipe, expect); });
}

void normal_dispatcher_imp2::dispatch_not_enough_pipes() {
    LOG_SCOPE(log, trace,
              concat("enter dispatch_not_enough_pipes, not enough p2p pipes count: ", _not_enough_p2p_pipes.size()),
              concat("exit dispatch_not_enough_pipes, not enough p2p pipes count: ", _not_enough_p2p_pipes.size()));
    serve_each(_not_enough_p2p_pipes, [this](data_pipe_wrapper* pipe) {
        return dispatch_one_p2p_pipe(pipe, pipe->get_min_expected_sum_length()) != 0;
    });
}

// Peers take from blank blocks and from server pipes, but never from one another.
u64 normal_dispatcher_imp2::dispatch_one_p2p_pipe(data_pipe_wrapper* pipe, u64 expect) {
    LOG_TRACE(log, "enter dispatch_one_p2p_pipe, expect len: ", expect);
    const piece_request request{expect, _config.min_divide_len, _block_size};
    std::optional<scored_piece> best;
    for (const map_item item : _cur_map) {
        if (!item->is_ordinary() || item_has_keep_alive_pipe(item)) continue;
        const range block = item.bounds();
        const auto divide = item->pipes.empty() ? divide_blank_range : divide_assigned_range;
        for (const range& held : pipe->can_download_ranges().ranges_from(block.pos)) {
            if (held.pos >= block.end()) break;
            keep_if_better(best, divide(block, held, request));
        }
    }

    if (!best || best->piece.empty()) {
        LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " can't assigned range");
        return 0;
    }
    LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " assigned range: ", best->piece.to_string());
    _cur_map.assign_range_to_pipe(best->piece, pipe);
    return best->piece.length;
}

// The list holds sorted ranges on free blocks, and loses what is handed out.
void normal_dispatcher_imp2::dispatch_ranges_use_p2p_pipes(std::vector<range>& list) {
    LOG_SCOPE(log, trace, concat("enter dispatch_ranges_use_p2p_pipes, ", p2p_list_sizes()),
              concat("exit dispatch_ranges_use_p2p_pipes, ", p2p_list_sizes()));
    serve_idle_p2p_pipes(
        [&](data_pipe_wrapper* pipe, u64 expect) { return dispatch_ranges_use_one_p2p_pipe(list, pipe, expect); });
    serve_each(_not_enough_p2p_pipes, [&](data_pipe_wrapper* pipe) {
        return dispatch_ranges_use_one_p2p_pipe(list, pipe, pipe->get_min_expected_sum_length()) != 0;
    });
}

u64 normal_dispatcher_imp2::dispatch_ranges_use_one_p2p_pipe(std::vector<range>& list, data_pipe_wrapper* pipe,
                                                             u64 expect) {
    const range_queue& source = pipe->can_download_ranges();
    LOG_TRACE(log, "enter dispatch_ranges_use_one_p2p_pipe, pipe: ", pipe_and_res(pipe), " expect len: ", expect,
              " can download range:", source.to_short_string());
    const piece_request request{expect, _config.min_divide_len, _block_size};
    const bool logs_walk = log.is_enabled(log_level::debug);
    std::optional<scored_piece> best;
    auto best_from = list.end();

    auto held = source.begin();
    for (auto offered = list.begin(); offered != list.end() && held != source.end();) {
        if (logs_walk) {
            LOG_DEBUG(log, "range_it pos:", held->pos, " range_it end:", held->end());
            LOG_DEBUG(log, "been_dispatch_range_it pos:", offered->pos, " been_dispatch_range_it end:", offered->end());
        }
        if (held->overlaps(*offered) && keep_if_better(best, divide_blank_range(*offered, *held, request)))
            best_from = offered;
        if (held->end() <= offered->end())
            ++held;
        else
            ++offered;
    }

    if (!best || best->piece.empty()) {
        LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " can't assigned range, exit dispatch_ranges_use_one_p2p_pipe");
        return 0;
    }
    LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " assigned range: ", best->piece.to_string());
    _cur_map.assign_range_to_pipe(best->piece, pipe);
    remove_piece(list, best_from, best->piece);
    LOG_TRACE(log, "exit dispatch_ranges_use_one_p2p_pipe");
    return best->piece.length;
}

} // namespace rangeherd
