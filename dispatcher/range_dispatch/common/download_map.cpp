// Building the map, finding blocks in it, and splitting them.
#include "dispatcher/range_dispatch/common/download_map.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

// A search that has to pass more borders than this leaves a signpost where it ends.
constexpr u32 max_steps_from_signpost = 8;

} // namespace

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
        _last = insert_after(_last, pos, {.is_completed = is_completed});
        _signposts.push_back({pos, _last});
    };

    clear();
    u64 cur_pos = 0;
    for (const range& needed : uncomplete) {
        SKARNEL_ASSERT_AS(cur_pos <= needed.pos, "cur_pos <= range_it->pos()");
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

void download_map::clear() {
    _used_entries = _border_count = 0;
    _last = nullptr;
    _signposts.clear();
}

map_entry* download_map::insert_after(map_entry* before, u64 pos, const block_info& info) {
    if (_used_entries == _entries.size()) _entries.emplace_back();
    map_entry& entry = _entries[_used_entries++];
    entry.pos = pos;
    entry.info = info;
    entry.prev = before;
    entry.next = before != nullptr ? std::exchange(before->next, &entry) : nullptr;
    if (entry.next != nullptr) entry.next->prev = &entry;
    ++_border_count;
    return &entry;
}

std::vector<download_map::signpost>::iterator download_map::first_signpost_after(u64 pos) {
    return std::partition_point(_signposts.begin(), _signposts.end(),
                                [pos](const signpost& post) { return post.pos <= pos; });
}

map_item download_map::item_at(u64 pos) {
    const auto next_post = first_signpost_after(pos);
    SKARNEL_ASSERT_AS(next_post != _signposts.begin(), "next_it != _cur_map.begin()");
    map_entry* entry = std::prev(next_post)->entry;
    u32 steps = 0;
    for (; entry != _last && entry->next->pos <= pos; ++steps) entry = entry->next;
    if (steps > max_steps_from_signpost) _signposts.insert(next_post, {entry->pos, entry});
    return map_item(entry);
}

map_item download_map::first_item_from(u64 pos) {
    const map_item item = item_at(pos);
    return item.pos() == pos || item == end() ? item : item.next();
}

item_span download_map::items_over(const range& r) {
    if (r.empty()) return {end(), end()};
    return {item_at(r.pos), first_item_from(r.end())};
}

pipe_list download_map::pipes_without_block(pipe_list pipes) {
    if (pipes.empty()) return pipes;
    pipe_list placed;
    for (const map_item item : *this) placed.insert(placed.end(), item->pipes.begin(), item->pipes.end());
    std::sort(placed.begin(), placed.end(), std::less());
    std::erase_if(pipes, [&](data_pipe_wrapper* pipe) {
        return std::binary_search(placed.begin(), placed.end(), pipe, std::less());
    });
    return pipes;
}

map_item download_map::split(map_item item, u64 pos) {
    if (pos == item.pos()) return item;
    SKARNEL_ASSERT_AS(item != end(), "next_it != _cur_map.end()");
    if (pos == item.end()) return item.next();
    SKARNEL_ASSERT(item.pos() < pos && pos < item.end());
    return map_item(insert_after(item._entry, pos, item.info()));
}

item_span download_map::isolate(const range& r) {
    if (r.empty()) return {end(), end()};
    const map_item first = split_at(r.pos);
    map_item last = first;
    while (last != end() && last.end() < r.end()) ++last;
    return {first, split(last, r.end())};
}

void download_map::absorb_next(map_item item) {
    const map_item dropped = item.next();
    SKARNEL_ASSERT(dropped != end());
    const auto post = std::prev(first_signpost_after(dropped.pos()));
    if (post->entry == dropped._entry) _signposts.erase(post);
    item._entry->next = dropped._entry->next;
    item._entry->next->prev = item._entry;
    --_border_count;
}

} // namespace rangeherd
