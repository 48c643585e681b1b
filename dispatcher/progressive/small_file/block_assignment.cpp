// Each server pipe without work gets one block, and each peer pipe is filled up to its pipeline target.
#include "dispatcher/core/base/sort_by_key.h"
#include "dispatcher/progressive/small_file/range_part.h"

namespace rangeherd::small_file {
namespace {

using block_it = block_plan::block_it;

// A blank block costs no cut, so it is worth a busy one of twice its length.
constexpr u64 blank_block_weight = 2;

// A peer with nothing at all to do may join a block that has fewer than this many times "max_overlap_count" pipes.
constexpr u32 last_resort_overlap_factor = 3;

bool block_sort_greater(block_it a, block_it b) {
    return std::tie(a->second.sort_length, a->first.pos) > std::tie(b->second.sort_length, b->first.pos);
}

bool block_len_less(block_it a, block_it b) { return a->first.length < b->first.length; }

} // namespace

void range_part::dispatch_block_for_pipes() {
    LOG_TRACE(log, _owner, "dispatch_block_for_pipes() begin...");
    const u32 start = tick_count();
    dispatch_svr_pipes();
    dispatch_p2p_pipes();
    _plan.change_ranges();
    LOG_DEBUG(log, _owner, "after dispatch. current download map:");
    _plan.print_download_map();
    LOG_TRACE(log, _owner, "dispatch_block_for_pipes() cost:", elapsed_since(start));
}

void range_part::dispatch_svr_pipes() {
    LOG_TRACE(log, _owner, "dispatch_svr_pipes() begin...");
    const u32 start = tick_count();
    const auto [known, unknown] = sort_svr_pipes(collect_svr_pipes_without_result());
    LOG_DEBUG(log, _owner, "all need dispatch svr_pipe:", known.size() + unknown.size(),
              " known_speed_pipes size:", known.size(), " unknown_speed_pipes size:", unknown.size());

    for (data_pipe_wrapper* pipe : known) {
        if (try_assign_block(pipe)) continue;
        LOG_DEBUG(log, _owner, "pipe:[", pipe, "] speed:[", res_speed(pipe), "] no got block.");
        _plan.add_to_result(pipe, stop_range);
    }
    for (data_pipe_wrapper* pipe : unknown) {
        if (try_assign_block(pipe)) continue;
        LOG_DEBUG(log, _owner, "pipe:[", pipe, "] speed:[unkown] no got block.");
        _plan.add_to_result(pipe, stop_range);
    }
    LOG_DEBUG(log, _owner, "dispatch_svr_pipes() cost:", elapsed_since(start));
    LOG_TRACE(log, _owner, "dispatch_svr_pipes() end.");
}

pipe_list range_part::collect_svr_pipes_without_result() const {
    return pipes_where(_task.pipes(), [this](const data_pipe_wrapper* pipe) {
        return is_not_keep_alive(pipe) && can_download_something(pipe) && !_plan.has_result(pipe);
    });
}

bool range_part::try_assign_block(data_pipe_wrapper* pipe) {
    LOG_DEBUG(log, _owner, "try to assgin block to pipe: ", pipe, " speed: ", res_speed(pipe));
    const block_list blocks = sort_blocks_by_share();
    for (const auto block : blocks) {
        if (block->second.is_blank()) {
            _plan.assign(block, pipe);
            LOG_DEBUG(log, _owner, "pipe:[", pipe, "] get a blank block. ranges: ", block->first.to_string());
            return true;
        }
        if (try_cut_big_block(block, pipe)) return true;
    }
    // The cuts want proof that the newcomer is faster, and a pipe without work is never measured. So a source that
    // has stopped sending could keep the last block for ever.
    if (_is_at_standstill && overlap_least_shared(pipe, blocks)) return true;
    LOG_DEBUG(log, _owner, "can't assign to pipe:[", pipe, "] block:", blocks.size());
    return false;
}

range_part::block_list range_part::sort_blocks_by_share() {
    block_list blocks = _plan.incomplete_blocks();
    for (const auto block : blocks) {
        auto& [bytes, info] = *block;
        info.sort_length = info.is_blank() ? bytes.length * blank_block_weight : bytes.length / info.pipes.size();
    }
    std::sort(blocks.begin(), blocks.end(), block_sort_greater);
    return blocks;
}

void range_part::dispatch_p2p_pipes() {
    LOG_TRACE(log, _owner, "dispatch_p2p_pipes() begin...");
    const u32 start = tick_count();
    for (data_pipe_wrapper* pipe : collect_p2p_pipes_to_dispatch()) dispatch_p2p_pipe(pipe);
    LOG_DEBUG(log, _owner, "dispatch_p2p_pipes() cost:", elapsed_since(start));
    LOG_TRACE(log, _owner, "dispatch_p2p_pipes() end.");
}

pipe_list range_part::collect_p2p_pipes_to_dispatch() const {
    pipe_list hungry = pipes_where(_task.pipes(), [this](const data_pipe_wrapper* pipe) {
        return pipe->is_keep_alive() && can_download_something(pipe) && need_dispatch(pipe);
    });
    for (const data_pipe_wrapper* pipe : hungry)
        LOG_DEBUG(log, _owner, "pipe:[", pipe->pipe_brief(), "] speed: ", res_speed(pipe), " need to dispatch.");
    return hungry;
}

u32 range_part::pipeline_target(const data_pipe_wrapper* pipe) const {
    return _settings._multiplicator_for_expect_len * pipe->get_min_expected_sum_length();
}

bool range_part::need_dispatch(const data_pipe_wrapper* pipe) const {
    return _plan.result_length(pipe) < pipeline_target(pipe);
}

void range_part::dispatch_p2p_pipe(data_pipe_wrapper* pipe) {
    LOG_DEBUG(log, _owner, "try to dispatch range for pipe:[", pipe, "] res: ", pipe->get_res_id());
    if (!need_dispatch(pipe)) return;
    u64 wanted = pipeline_target(pipe) - _plan.result_length(pipe);

    const auto [busy, blank] = sort_blocks_for_p2p();
    for (const auto block : blank) {
        if (!need_dispatch(pipe)) return;
        const u64 length = block->first.length;
        if (length > wanted && length > _settings._p2p_min_block_len) {
            cut_blank_block_for_peer(block, pipe, wanted);
            return;
        }
        _plan.assign(block, pipe);
        LOG_DEBUG(log, _owner, "pipe:[", pipe, "] get a small blank block: ", block->first.to_string());
        if (length >= wanted) return;
        wanted -= length;
    }
    if (need_dispatch(pipe)) dispatch_downloading_blocks(pipe, busy);
}

range_part::p2p_order range_part::sort_blocks_for_p2p() {
    if (_p2p_order && _p2p_order->first == _plan.changes()) return _p2p_order->second;
    p2p_order order;
    for (const auto block : _plan.incomplete_blocks())
        (block->second.is_blank() ? order.blank : order.busy).push_back(block);
    const auto finish_time = [this](block_it block) {
        return static_cast<u32>(calc_block_finish_time(block).value_or(unknown_time));
    };
    sort_by_key(order.busy, finish_time, std::greater{});
    std::stable_sort(order.blank.begin(), order.blank.end(), block_len_less);
    _p2p_order.emplace(_plan.changes(), order);
    return order;
}

void range_part::dispatch_downloading_blocks(data_pipe_wrapper* pipe, const block_list& busy) {
    LOG_TRACE(log, _owner, "dispatch_downloading_blocks() for pipe: ", pipe);
    const resource_wrapper& res = *pipe->get_res_wrapper();
    const bool joins_short_blocks = is_speed_peer(res) || _task.is_master_res(res);
    block_list uncut;
    for (const auto block : busy) {
        if (!need_dispatch(pipe)) return;
        if (block->first.length > _settings._p2p_min_block_len) {
            cut_p2p_block(block, pipe);
            continue;
        }
        uncut.push_back(block);
        if (joins_short_blocks) _plan.assign(block, pipe);
    }
    if (_plan.result_length(pipe) == 0) overlap_least_shared(pipe, uncut);
    if (need_dispatch(pipe)) LOG_DEBUG(log, _owner, "can't full p2p: ", pipe);
}

// At a standstill any number of holders has proved to be too few.
bool range_part::overlap_least_shared(data_pipe_wrapper* pipe, const block_list& blocks) {
    auto best = _plan.end();
    u32 fewest = _is_at_standstill ? no_limit : last_resort_overlap_factor * _settings._max_overlap_count;
    for (const auto block : blocks) {
        const pipe_list& holders = block->second.pipes;
        if (count_of(holders) >= fewest || find_same_resource(pipe, holders)) continue;
        best = block;
        fewest = count_of(holders);
    }
    if (best == _plan.end()) return false;
    _plan.assign(best, pipe);
    return true;
}

} // namespace rangeherd::small_file
