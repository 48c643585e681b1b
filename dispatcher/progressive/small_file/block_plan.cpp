#include "dispatcher/progressive/small_file/block_plan.h"

namespace rangeherd::small_file {

void block_plan::init_curr_dispatch_info() {
    LOG_TRACE(log, _owner, "init_curr_dispatch_info() begin...");
    const u32 start = tick_count();
    download_map.clear();
    result.clear();
    ++_changes;

    const pipe_list working = _task.trim_pipe_ranges();
    init_result(working);
    print_dispatch_ressult();

    const position_set cut_pos_set = build_cut_pos_set(working);
    print_cut_pos_set(cut_pos_set);
    build_download_map(cut_pos_set);
    for (data_pipe_wrapper* pipe : working) add_pipe_to_download_map(pipe);

    LOG_DEBUG(log, _owner, "before dispatch, init download map:");
    print_download_map();
    LOG_TRACE(log, _owner, "init_curr_dispatch_info() cost:", elapsed_since(start));
}

void block_plan::init_result(const pipe_list& pipes) {
    for (data_pipe_wrapper* pipe : pipes) {
        range_queue held;
        for (const range& r : pipe->uncomplete_ranges())
            if (r.pos < closed_end(r)) held.add_range(range::between(r.pos, closed_end(r)));
        if (!held.empty()) add_to_result(pipe, held);
    }
}

block_plan::position_set block_plan::build_cut_pos_set(const pipe_list& pipes) const {
    position_set cut_pos_set{0, _task.file_size()};
    add_ranges_to_cut_pos_set(cut_pos_set, _task.needed());
    for (const data_pipe_wrapper* pipe : pipes) add_ranges_to_cut_pos_set(cut_pos_set, pipe->uncomplete_ranges());
    return cut_pos_set;
}

void block_plan::add_ranges_to_cut_pos_set(position_set& cut_pos_set, const range_queue& ranges) const {
    for (const range& r : ranges) cut_pos_set.insert({r.pos, closed_end(r)});
}

// Every border is a cut position, so a block lies wholly inside or wholly outside any range.
void block_plan::build_download_map(const position_set& cut_pos_set) {
    for (auto from = cut_pos_set.begin(), to = std::next(from); to != cut_pos_set.end(); from = to++) {
        const range block = range::between(*from, *to);
        download_map[block].is_complete = !_task.needed().is_include(block);
    }
}

// Only the blocks that the pipe's ranges reach are looked at: with small blocks the map is long.
void block_plan::add_pipe_to_download_map(data_pipe_wrapper* pipe) {
    const range_queue& held = pipe->uncomplete_ranges();
    for (const range& r : held) {
        auto block = download_map.lower_bound(range{r.pos, 0});
        if (block != download_map.begin()) --block; // it may begin before r and reach into it
        for (; block != download_map.end() && block->first.pos < r.end(); ++block) {
            pipe_list& pipes = block->second.pipes;
            if (held.is_overlap(block->first) && (pipes.empty() || pipes.back() != pipe)) pipes.push_back(pipe);
        }
    }
}

// In the task's order rather than the map's, which would depend on the allocator.
void block_plan::change_ranges() const {
    const u32 start = tick_count();
    print_dispatch_ressult();
    for (data_pipe_wrapper* pipe : _task.pipes())
        if (has_result(pipe) && !pipe->has_left()) hand_over(pipe, result.at(pipe));
    LOG_DEBUG(log, _owner, "change_ranges() cost:", elapsed_since(start));
}

void block_plan::hand_over(data_pipe_wrapper* pipe, const range_queue& ranges) const {
    if (!pipe->is_keep_alive() && ranges == range_queue(stop_range)) {
        if (pipe->is_connected()) pipe->change_ranges(ranges);
        return;
    }
    const range_queue useful = _task.still_useful(ranges);
    pipe->change_ranges(useful);
    LOG_DEBUG(log, _owner, "chanege_range pipe: ", pipe->pipe_brief(), " range: ", useful.to_short_string());
}

block_plan::block_list block_plan::incomplete_blocks() {
    block_list blocks;
    for (auto block = begin(); block != end(); ++block)
        if (!block->second.is_complete) blocks.push_back(block);
    return blocks;
}

block_plan::block_parts block_plan::split(block_it block, u64 pos) {
    ++_changes;
    const auto whole = download_map.extract(block);
    return {download_map.emplace(range::between(whole.key().pos, pos), whole.mapped()).first,
            download_map.emplace(range::between(pos, whole.key().end()), whole.mapped()).first};
}

block_plan::block_it block_plan::merge(block_it first, block_it last) {
    ++_changes;
    const range whole = range::between(first->first.pos, std::prev(last)->first.end());
    download_block_info info = std::move(first->second);
    return download_map.emplace_hint(download_map.erase(first, last), whole, std::move(info));
}

void block_plan::assign(block_it block, data_pipe_wrapper* pipe) {
    ++_changes;
    block->second.pipes.push_back(pipe);
    add_to_result(pipe, block->first);
}

void block_plan::remove_svr_pipes_from_block(pipe_list& pipes) {
    ++_changes;
    for (data_pipe_wrapper* pipe : pipes)
        if (is_not_keep_alive(pipe)) remove_from_result(pipe);
    std::erase_if(pipes, is_not_keep_alive);
}

// Even a server pipe's one range spans several blocks when other ranges end inside it.
void block_plan::remove_pipe_from_download_map(data_pipe_wrapper* pipe) {
    ++_changes;
    for (auto& [block, info] : download_map) std::erase(info.pipes, pipe);
}

void block_plan::add_to_result(data_pipe_wrapper* pipe, const range_queue& ranges) {
    ++_changes;
    LOG_DEBUG(log, _owner, "add to result. pipe_ptr:[", pipe, "], range:", ranges.to_short_string());
    if (pipe->is_keep_alive() && has_result(pipe))
        result[pipe].union_with(ranges);
    else
        result[pipe] = ranges;
}

void block_plan::change_result(data_pipe_wrapper* pipe, range_queue ranges) {
    ++_changes;
    LOG_DEBUG(log, _owner, "change result(), pipe_ptr:[", pipe, "], new range:", ranges.to_short_string());
    result[pipe] = std::move(ranges);
}

void block_plan::remove_from_result(data_pipe_wrapper* pipe) {
    ++_changes;
    result.erase(pipe);
    LOG_TRACE(log, _owner, "remove from result :", pipe);
}

const range_queue& block_plan::get_result_ranges(const data_pipe_wrapper* pipe) const {
    const auto entry = result.find(pipe);
    return entry != result.end() ? entry->second : pipe->uncomplete_ranges();
}

} // namespace rangeherd::small_file
