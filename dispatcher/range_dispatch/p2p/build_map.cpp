// The download map of one cycle, and how rare each of its blocks is.
#include "dispatcher/range_dispatch/p2p/density_order.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {

void normal_dispatcher_imp::build_download_map() {
    LOG_SCOPE(log, trace, concat(addressed{this}, "enter build download map..."),
              concat(addressed{this}, "exit build download map"));
    const bool is_rarest_first = calc_density();
    _cur_map.build_map_with_uncomplete(_ranges.uncomplete_ranges(), _ranges.file_size());
    _cur_map.build_map_with_error_ranges(_ranges.host_error_ranges());
    build_map_with_pipes();
    for (const range& r : _ranges.priority_ranges()) _cur_map.isolate(r);
    if (is_rarest_first) shuffle_and_sort(_density_records);
}

// Answers whether rarity plays a part in this cycle.
bool normal_dispatcher_imp::calc_density() {
    LOG_SCOPE(log, debug, concat(addressed{this}, "enter calc_density .. "),
              concat(addressed{this}, "exit calc_density."));
    source_list partial_sources;
    std::vector<u64> versions;
    for (const data_pipe_wrapper* pipe : _all_pipes) {
        const range_queue& held = pipe->last_can_download_ranges();
        if (is_full_file_source(held)) continue;
        partial_sources.push_back(&held);
        versions.push_back(pipe->holdings_version());
    }
    if (versions != _counted_holdings) _lack_table.reset();
    _counted_holdings = std::move(versions);

    LOG_DEBUG(log, addressed{this}, "begin call density_calculator::calc_density");
    density_calculator::calc_density(partial_sources, _ranges.uncomplete_ranges(), _ranges.file_size(), _block_size,
                                     _density_records, false, _lack_table);
    LOG_DEBUG(log, addressed{this}, "after call density_calculator::calc_density");

    _density_map.clear();
    _max_density_count = 0;
    if (partial_sources.empty() || !_permit_overlap_download) return false;
    build_density_map();
    return true;
}

bool normal_dispatcher_imp::is_full_file_source(const range_queue& held) const {
    return held.size() == 1 && held.front().end() >= _ranges.file_size();
}

void normal_dispatcher_imp::build_density_map() {
    for (const density_record& record : _density_records) {
        _density_map.push_back({record.pos, record.count});
        _max_density_count = std::max(_max_density_count, record.count);
    }
}

// The number of partial sources that lack the block which starts at `pos`; all ones when there is no record.
u32 normal_dispatcher_imp::density_at(u64 pos) const {
    const auto found = std::partition_point(_density_map.begin(), _density_map.end(),
                                            [pos](const density_entry& entry) { return entry.pos < pos; });
    return found != _density_map.end() && found->pos == pos ? found->count : all_ones;
}

u64 normal_dispatcher_imp::block_align_down(u64 border) const {
    return border == _ranges.file_size() ? border : border - border % _block_size;
}

u64 normal_dispatcher_imp::next_block_end(u64 pos) const { return std::min(pos + _block_size, _ranges.file_size()); }

void normal_dispatcher_imp::build_map_with_pipes() {
    LOG_SCOPE(log, trace, concat(addressed{this}, "enter build_map_with_pipes..."),
              concat(addressed{this}, "exit build_map_with_pipes"));
    _cycle_work.resize(_dispatchable_pipes.size());
    for (std::size_t index = 0; index < _dispatchable_pipes.size(); ++index) {
        const cycle_pipe& pipe = _dispatchable_pipes[index];
        range_queue& cycle_work = _cycle_work[index];
        cycle_work.clear();

        // A pipe that does not keep its work lost it to the need test, for the rest of the cycle.
        const bool keeps_work = keeps_its_work(*pipe.wrapper);
        const range_queue& work = keeps_work ? pipe->uncomplete_ranges() : cycle_work;
        LOG_DEBUG(log, addressed{this}, "pipe : ", pipe->pipe_brief(), " uncomplet_range: ", work.to_string());
        if (!keeps_work) continue;

        range_queue& kept = pipe->prep_ranges();
        if (work.is_overlap(_ranges.error_ranges())) {
            LOG_DEBUG(log, addressed{this}, "pipe:", pipe->pipe_brief(),
                      " uncomplete_ranges is:", work.to_short_string(),
                      " error queue is:", _ranges.error_ranges().to_short_string());
            kept = work;
        } else {
            kept = work_to_keep(pipe);
            // More work would only compete with the priority range.
            if (_task_type == ORDINARY_TASK && kept.is_overlap(_ranges.priority_ranges()))
                remove_pipe_from_list(_need_dispatch_pipes, pipe.wrapper);
        }

        // An open range that was handed out before the size was known may reach over what the source lacks.
        const range_queue& servable = pipe->can_download_ranges();
        if (!std::all_of(kept.begin(), kept.end(), [&](const range& r) { return servable.is_include(r); }))
            kept.intersect(servable);
        for (const range& r : kept) enter_pipe(r, pipe.wrapper);
        cycle_work = kept;
    }
}

range_queue normal_dispatcher_imp::work_to_keep(const cycle_pipe& pipe) const {
    const range_queue& needed = _ranges.uncomplete_ranges();
    range_queue work = pipe->uncomplete_ranges();

    // A server that was given everything, as happens while the size is unknown, must leave room for the others.
    if (pipe.is_server() && work.is_include(needed)) {
        range& last = work.ranges().back();
        last.length = std::min<u64>(last.length, pipe.min_length);
        work.normalize();
    }

    // A strong pipe is not disturbed for the sake of ranges that others have completed.
    if (has_half_top_download(*pipe.wrapper)) return work;
    if (std::erase_if(work.ranges(), [&](const range& r) { return !needed.is_overlap(r); }) != 0)
        LOG_DEBUG(log, addressed{this}, " uncomplete ranges has complete range:");
    return work;
}

void normal_dispatcher_imp::enter_pipe(const range& r, data_pipe_wrapper* pipe) {
    if (log.is_enabled(log_level::debug)) {
        for (const map_item item : _cur_map.items_over(r))
            if (item.end() < r.end())
                LOG_DEBUG(log, addressed{this}, "temp_range.end(): ", r.end(), " next_it->first : ", item.end());
    }
    _cur_map.enter_pipe(r, pipe);
}

// Afterwards every density block that `r` touches begins and ends on a border, and so does the one that ends where
// `r` begins. A file has thousands of blocks and most cycles hand out a few, so each stage asks for the borders of
// the stretch that it is about to look at.
void normal_dispatcher_imp::insert_block_border(const range& r) {
    LOG_SCOPE(log, trace, concat(addressed{this}, "enter insert_block_border"),
              concat(addressed{this}, "exit insert_block_border ..."));
    rest_blocks_outdated();
    u64 pos = block_align_down(r.pos);
    map_item item = _cur_map.item_at(pos);
    const auto insert_border = [&] {
        while (item.pos() < pos) item = _cur_map.split(item, std::min(pos, item.end()));
    };

    // That border may cut an error range whose bytes are all there, which a stage must not pass over.
    const range_queue& needed_ranges = _ranges.uncomplete_ranges();
    if (pos == r.pos && pos != 0 && needed_ranges.is_overlap(range::between(block_align_down(pos - 1), pos)))
        insert_border();

    for (const range& needed : needed_ranges.ranges_from(pos)) {
        pos = std::max(pos, block_align_down(needed.pos));
        if (pos >= r.end()) return;
        insert_border();
        while (pos < std::min(needed.end(), r.end())) {
            pos = next_block_end(pos);
            insert_border();
        }
    }
}

} // namespace rangeherd
