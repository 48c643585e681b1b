// What one pipe may have of one busy block. The rules themselves are in busy_span.cpp.
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

// The milliseconds until a new request is answered on an open connection.
constexpr u32 keep_alive_start_time = 300;

// The pipe that leads a block: the fastest, or while none has a speed, the one that has delivered most.
const data_pipe_wrapper& pick_pipe_on_block(const pipe_list& pipes) {
    // The pair compares speed first. Delivered bytes count only at speed 0, so speeds 0 and 0 with
    // 500 and 900 bytes pick the second pipe, while a pipe at speed 10 makes the pair (10, 0) and
    // beats both. An unknown speed counts as 0.
    const auto merit = [](const data_pipe_wrapper* pipe) {
        const u32 speed = known_or(pipe->get_recent_max_speed(), 0);
        return std::pair(speed, speed == 0 ? pipe->get_download_bytes() : 0);
    };
    // On equal merit the pipe listed first wins. The list must not be empty, as the end iterator
    // would be dereferenced; list_rest_blocks skips blank blocks before it asks.
    return **std::max_element(pipes.begin(), pipes.end(), [&](auto* a, auto* b) { return merit(a) < merit(b); });
}

std::string cut_point_text(const cut_point& point, const range& bounds) {
    const std::string text = concat(" cut pos ", point.reason, " : ", point.pos);
    return point.reason == cut_case::by_speeds ? concat(text, " temp: ", bounds.to_string()) : text;
}

// `figures` are those of the pipe now on the block, so the speed and connect cost in this line are
// the holder's and not the newcomer's.
std::string cut_costs_text(const cut_costs& costs, const contender& figures, const data_pipe_wrapper& holder,
                           const range& taken, const range& servable) {
    const std::string heading = figures.is_server ? " server can_do_cut : "
                                                  : concat(" peer can_do_cut : ", " from: ", holder.pipe_brief(), " :");
    return concat(heading, costs.is_worth_it(), " range_to_assign :", taken.to_string(),
                  " range_it: ", servable.to_string(), " pipe_speed: ", figures.cut_speed(),
                  " conn_cost: ", figures.connect_time, " old_cost: ", costs.old_cost, " new_cost: ", costs.new_cost);
}

} // namespace

// Rebuilds the list from the current map. Blocks, holder figures and indexes are cleared together,
// because each `holder_index` is a place in `_rest_holders` and means nothing once that list is
// refilled.
void normal_dispatcher_imp::list_rest_blocks() {
    // Inserting a border can change the map and marks this list stale, so it comes before the
    // walk, and the stale flag is cleared only at the end.
    if (_rest_blocks.empty()) insert_block_border({0, _ranges.file_size()});
    _rest_blocks.clear();
    _rest_holders.clear();
    _rest_holder_indexes.clear();
    for (const map_item item : _cur_map) {
        if (!item->is_ordinary()) continue;
        const map_item next = item.next();
        rest_block& block = _rest_blocks.emplace_back(rest_block{item, range::between(item.pos(), next.pos())});
        // A blank block keeps a null holder, and its index of 0 refers to nobody. It must not
        // reach busy_span_of, which would take the first holder's figures for it.
        if (item->pipes.empty()) continue;

        const data_pipe_wrapper& holder = pick_pipe_on_block(item->pipes);
        // The span reaches over one following block at most, and the holder need not lead that
        // one. With blocks 0 to 100 and 100 to 250 and the holder on both, the bounds are 0 to 100
        // and the span 0 to 250.
        const bool goes_on = next->is_ordinary() && next->has_pipe(&holder);
        block.holder = &holder;
        block.holder_index = rest_holder_index(holder);
        block.span = range::between(item.pos(), goes_on ? next.end() : next.pos());
        block.is_shared = item->pipes.size() > 1;
        // Every pipe on the block counts here, not just its leader.
        block.has_half_top_pipe = has_half_top_pipe(item.info());
    }
    _are_rest_blocks_stale = false;
}

u32 normal_dispatcher_imp::rest_holder_index(const data_pipe_wrapper& holder) {
    // The list's size before the push is the new holder's index: after two holders the third gets
    // 2, and gets 2 again when it leads another block.
    const auto [place, is_new] = _rest_holder_indexes.try_emplace(&holder, count_of(_rest_holders));
    if (is_new) _rest_holders.push_back(contender_of(holder));
    return place->second;
}

busy_span normal_dispatcher_imp::busy_span_of(const rest_block& block, const contender& newcomer) const {
    return {.bounds = block.span,
            .holder = _rest_holders[block.holder_index],
            .newcomer = newcomer,
            .is_late = newcomer.is_half_top && !block.has_half_top_pipe,
            .top_speed = _max_recent_max_speed,
            .min_cut = _config.min_block_len_to_cut};
}

// Assigns nothing itself.
std::optional<rest_block_candidate> normal_dispatcher_imp::assign_overlap_or_cut(const rest_block& block,
                                                                                 const data_pipe_wrapper& pipe,
                                                                                 const contender& newcomer,
                                                                                 const range& servable) {
    // Length alone chooses between the two ways: with a limit of 100, a span of 101 can only be
    // cut and one of 100 only overlapped. A refused cut does not fall back to an overlap, and a
    // cut needs no permission to overlap. The block must have a holder, which is dereferenced
    // here.
    if (block.span.length > _config.min_block_len_to_cut)
        return cut_candidate(busy_span_of(block, newcomer), *block.holder, pipe, servable);
    if (!_permit_overlap_download) return std::nullopt;

    const bool is_late = newcomer.is_half_top && !block.has_half_top_pipe;
    // The leader with index 3 has places 6 and 7, the second for a newcomer that comes late. The
    // places hold for one asking pipe only, and there must be two for each holder before the walk
    // begins.
    std::optional<overlap_reason>& reason = _overlap_verdicts[2 * block.holder_index + (is_late ? 1 : 0)];
    // A refusal is stored as `none`, which differs from an empty place, so it too is judged only
    // once.
    if (!reason) reason = judge_overlap(busy_span_of(block, newcomer));
    // A block of the pipe's own resource is refused first. Where the speeds refuse it too, only the log can tell the
    // difference, and the walk over the block's pipes is skipped: most busy blocks end here.
    const bool may_overlap = *reason != overlap_reason::none;
    if (!may_overlap && !_walk_is_logged) return std::nullopt;
    if (item_has_same_res_pipe(block.item, pipe)) {
        LOG_DEBUG(log, addressed{this}, " same res already on pos :", block.span.pos, " pipe: ", pipe.pipe_brief());
        return std::nullopt;
    }
    if (!may_overlap) return std::nullopt;
    return overlap_candidate(*reason, block.span, block.item, pipe, servable);
}

// Works on a copy, so the shorter start time stays out of the cached figures, which also serve
// when this pipe is the holder of a block.
contender normal_dispatcher_imp::newcomer_figures(const data_pipe_wrapper& pipe) {
    contender figures = contender_of(pipe);
    if (pipe.is_keep_alive()) figures.connect_time = keep_alive_start_time;
    return figures;
}

// The returned reference survives later insertions into the map, but not the removal of this
// pipe's entry. The prepared length is part of the figures, so they must be dropped whenever the
// prepared ranges change.
const contender& normal_dispatcher_imp::contender_of(const data_pipe_wrapper& pipe) {
    if (const auto known = _contenders.find(&pipe); known != _contenders.end()) return known->second;
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    return _contenders[&pipe] = {.recent_max_speed = pipe.get_recent_max_speed(),
                                 .resource_speed = resource.get_max_speed(),
                                 .connect_time = estimate_connect_time(pipe),
                                 .prepared_length = pipe.prep_ranges().all_range_length(),
                                 .is_half_top = has_half_top_download(pipe),
                                 .is_server = resource.is_server(),
                                 .is_acc_cdn = resource.is_acc_cdn()};
}

bool normal_dispatcher_imp::has_half_top_pipe(const block_info& block) const {
    return std::any_of(block.pipes.begin(), block.pipes.end(),
                       [this](const data_pipe_wrapper* pipe) { return has_half_top_download(*pipe); });
}

std::optional<rest_block_candidate> normal_dispatcher_imp::overlap_candidate(overlap_reason reason, const range& bounds,
                                                                             map_item block,
                                                                             const data_pipe_wrapper& pipe,
                                                                             const range& servable) const {
    if (reason == overlap_reason::twice_as_fast) LOG_DEBUG(log, addressed{this}, "can overlap 1");
    if (reason == overlap_reason::ten_times_as_fast) LOG_DEBUG(log, addressed{this}, "can overlap 2");

    const range part = range_intersect(bounds, servable);
    LOG_DEBUG(log, addressed{this}, " do overlap on assign_range_to_pipe1 range: ", part.to_string(),
              " for pipe: ", pipe.pipe_brief());
    // The count is of the pipes on the first block, even where the part runs on into the next.
    return rest_block_candidate{part, rest_block_candidate::overlap, count_of(block->pipes)};
}

std::optional<rest_block_candidate> normal_dispatcher_imp::cut_candidate(const busy_span& span,
                                                                         const data_pipe_wrapper& holder,
                                                                         const data_pipe_wrapper& pipe,
                                                                         const range& servable) const {
    const cut_point point = find_cut_point(span);
    if (_walk_is_logged) {
        if (point.holder_done_in)
            LOG_DEBUG(log, addressed{this}, " cut pos 5 cdn will finish it: ", *point.holder_done_in, " : ",
                      holder.pipe_brief());
        LOG_DEBUG(log, addressed{this}, cut_point_text(point, span.bounds));
    }
    // A cut at or beyond the end would leave the newcomer nothing.
    if (point.pos >= span.bounds.end()) {
        if (_walk_is_logged)
            LOG_TRACE(log, addressed{this}, " cut pos bigger than range end cut_pos: ", point.pos,
                      " end: ", span.bounds.end());
        return std::nullopt;
    }

    // The holder keeps the head and the newcomer is offered the tail, as far as it can serve it. A
    // span of 0 to 1000 cut at 600, with 0 to 900 servable, gives 600 to 900.
    const range taken = range_intersect(range::between(point.pos, span.bounds.end()), servable);
    if (taken.empty()) return std::nullopt;
    // The costs are weighed for the clipped length, not the whole tail. Where weigh_cut returns no
    // costs, the cut goes ahead without this test.
    if (const std::optional<cut_costs> costs = weigh_cut(span, taken.length)) {
        if (_walk_is_logged)
            LOG_TRACE(log, addressed{this}, cut_costs_text(*costs, span.holder, holder, taken, servable));
        if (!costs->is_worth_it()) return std::nullopt;
    }
    if (_walk_is_logged)
        LOG_DEBUG(log, addressed{this}, " do cut block on range: ", taken.to_string(),
                  " for pipe: ", pipe.pipe_brief());
    return rest_block_candidate{taken, rest_block_candidate::cut};
}

} // namespace rangeherd
