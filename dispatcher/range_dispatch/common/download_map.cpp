// Building the map, finding blocks in it, and splitting them.
#include "dispatcher/range_dispatch/common/download_map.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {

bool remove_pipe_from_list(pipe_list& list, const data_pipe_wrapper* pipe) {
    const auto found = std::find(list.begin(), list.end(), pipe);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

void add_pipe_to_list(pipe_list& list, data_pipe_wrapper* pipe) {
    if (std::find(list.begin(), list.end(), pipe) == list.end()) list.push_back(pipe);
}

bool item_has_same_res_pipe(map_item item, const data_pipe_wrapper& pipe) {
    const std::string& res_id = pipe.get_res_id();
    return std::any_of(item->pipes.begin(), item->pipes.end(),
                       [&](const data_pipe_wrapper* other) { return other->get_res_id() == res_id; });
}

void download_map::build_map_with_uncomplete(const range_queue& uncomplete, u64 file_size) {
    LOG_SCOPE(_log.to, trace, concat(_log.prefix, "enter build_map_with_uncomplete..."),
              concat(_log.prefix, "exit build_map_with_uncomplete"));
    const auto append = [this](u64 pos, bool is_completed) {
        _cur_map.emplace_hint(_cur_map.end(), pos, block_info{.is_completed = is_completed});
    };

    _cur_map.clear();
    u64 cur_pos = 0;
    for (const range& needed : uncomplete) {
        SKARNEL_ASSERT(cur_pos <= needed.pos);
        if (cur_pos != needed.pos) append(cur_pos, true);
        append(needed.pos, false);
        cur_pos = needed.end();
    }
    append(cur_pos, true);
    if (cur_pos != file_size) append(file_size, false);
}

void download_map::build_map_with_error_ranges(const std::vector<error_range>& errors) {
    LOG_SCOPE(_log.to, trace, concat(_log.prefix, "enter build_map_with_error_ranges...."),
              concat(_log.prefix, "exit build_map_with_error_ranges"));
    for (const error_range& error : errors)
        for (const map_item item : isolate(error.block)) item->is_error = true;
}

void download_map::enter_pipe(const range& held, data_pipe_wrapper* pipe) {
    for (const map_item item : isolate(held)) item->pipes.push_back(pipe);
}

map_item download_map::item_at(u64 pos) {
    const auto next_it = _cur_map.upper_bound(pos);
    SKARNEL_ASSERT(next_it != _cur_map.begin());
    return map_item(std::prev(next_it));
}

map_item download_map::first_item_from(u64 pos) {
    const auto found = _cur_map.lower_bound(pos);
    return found != _cur_map.end() ? map_item(found) : end();
}

item_span download_map::items_over(const range& r) {
    if (r.empty()) return {end(), end()};
    return {item_at(r.pos), first_item_from(r.end())};
}

map_item download_map::split(map_item item, u64 pos) {
    if (pos == item.pos()) return item;
    const auto next_it = std::next(item._entry);
    SKARNEL_ASSERT(next_it != _cur_map.end());
    if (pos == next_it->first) return map_item(next_it);
    SKARNEL_ASSERT(item.pos() < pos && pos < next_it->first);
    return map_item(_cur_map.emplace_hint(next_it, pos, item.info()));
}

item_span download_map::isolate(const range& r) {
    if (r.empty()) return {end(), end()};
    const map_item first = split_at(r.pos);
    return {first, split_at(r.end())};
}

void download_map::absorb_next(map_item item) {
    SKARNEL_ASSERT(item.next() != end());
    _cur_map.erase(item.next()._entry);
}

} // namespace rangeherd
