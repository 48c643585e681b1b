// The file, cut into blocks at every border that matters in one cycle. The stages edit it; it lives for that cycle.
#pragma once

#include "dispatcher/range_dispatch/common/cycle_ranges.h"
#include "dispatcher/range_dispatch/common/strategy_log.h"

#include <deque>

namespace rangeherd {

struct block_info {
    bool is_error = false;     // lies inside an error range
    bool is_completed = false; // lies outside the needed ranges
    pipe_list pipes{};         // those that fetch it, in the order they came

    // Work for the ordinary stages. Error blocks have stages of their own.
    bool is_ordinary() const { return !is_completed && !is_error; }
    bool is_blank() const { return is_ordinary() && pipes.empty(); }
    bool has_pipe(const data_pipe_wrapper* pipe) const {
        return std::find(pipes.begin(), pipes.end(), pipe) != pipes.end();
    }
};

// Erases the first occurrence. False when there is none.
bool remove_pipe_from_list(pipe_list& list, const data_pipe_wrapper* pipe);

// Appends the pipe unless it is listed.
void add_pipe_to_list(pipe_list& list, data_pipe_wrapper* pipe);

// A border of the map, with the block that reaches from it to the next one.
struct map_entry {
    u64 pos = 0;
    map_entry* prev = nullptr;
    map_entry* next = nullptr;
    block_info info;
};

// One block of the map, and the iterator over them. It survives a split, and then stands for the front part.
class map_item {
public:
    u64 pos() const { return _entry->pos; }
    u64 end() const { return next().pos(); }
    range bounds() const { return range::between(pos(), end()); }
    block_info& info() const { return _entry->info; }
    block_info* operator->() const { return &info(); }

    map_item next() const { return map_item(_entry->next); }
    map_item prev() const { return map_item(_entry->prev); }
    map_item& operator++() { return *this = next(); }
    map_item operator*() const { return *this; }
    bool operator==(const map_item&) const = default;

private:
    friend class download_map;

    explicit map_item(map_entry* entry) : _entry(entry) {}

    map_entry* _entry;
};

// Consecutive blocks.
struct item_span {
    map_item first;
    map_item stop;

    map_item begin() const { return first; }
    map_item end() const { return stop; }
};

// A busy task builds its map anew a hundred times a second, with thousands of borders, and a tree would spend most of
// the cycle on allocating and balancing. So this is a linked list of reused entries, with signposts for searching.
class download_map {
public:
    // Told that the listed pipes lose a block from `pos` on, just before they do.
    using loss_handler = std::function<void(const pipe_list& losers, u64 pos)>;

    explicit download_map(strategy_log log) : _log(std::move(log)) {}
    download_map(const download_map&) = delete;
    download_map& operator=(const download_map&) = delete;

    // Building. The first step starts a new map, and everything else needs one.
    void build_map_with_uncomplete(const range_queue& uncomplete, u64 file_size);
    void build_map_with_error_ranges(const std::vector<error_range>& errors);
    void enter_pipe(const range& held, data_pipe_wrapper* pipe);
    void clear();

    // `end` is the border at the file size: it has a position, but is no block.
    map_item begin() { return map_item(_signposts.front().entry); }
    map_item end() { return map_item(_last); }
    std::size_t border_count() const { return _border_count; }

    // Both answer `end` when there is no such block.
    map_item item_at(u64 pos);
    map_item first_item_from(u64 pos);

    // The blocks that overlap `r`.
    item_span items_over(const range& r);

    // Those of the pipes that are on no block, in the same order.
    pipe_list pipes_without_block(pipe_list pipes);

    // The one way in which borders come about: both parts keep the flags and the pipes. Answers the part that
    // starts at `pos`, which may be either border of the item.
    map_item split(map_item item, u64 pos);
    map_item split_at(u64 pos) { return split(item_at(pos), pos); }

    // Splits at both ends of `r`, and answers the blocks between.
    item_span isolate(const range& r);

    // The item grows over the next block, whose flags and pipes are dropped.
    void absorb_next(map_item item);

    // The pipe becomes the only one on `r`. Those it cuts off in the middle of a block lose all the rest of that
    // block, which they could only reach with a second request. An empty range changes nothing, here and below.
    void assign_range_to_pipe(const range& r, data_pipe_wrapper* pipe, const loss_handler& on_loss = {});

    // The pipe joins those that are on the range.
    void assign_range_to_pipe1(const range& r, data_pipe_wrapper* pipe);

    void take_range_from_pipe(const range& r, data_pipe_wrapper* pipe);

    void log_cur_map(u32 (*speed_of_pipe)(data_pipe_wrapper&));

private:
    struct signpost {
        u64 pos;
        map_entry* entry;
    };

    map_entry* insert_after(map_entry* before, u64 pos, const block_info& info);
    std::vector<signpost>::iterator first_signpost_after(u64 pos);

    template <class Step>
    void for_each_piece(const range& r, Step step);
    map_item cut_out(const range& piece, map_item item);
    void assign_range_to_pipe_helper(const range& piece, data_pipe_wrapper* pipe, map_item item,
                                     const loss_handler& on_loss);
    void assign_range_to_pipe1_helper(const range& piece, data_pipe_wrapper* pipe, map_item item);
    void take_range_from_pipe_helper(const range& piece, data_pipe_wrapper* pipe, map_item item);

    strategy_log _log;
    std::deque<map_entry> _entries; // in no order; those from `_used_entries` on are spare
    std::size_t _used_entries = 0;
    std::size_t _border_count = 0;
    map_entry* _last = nullptr;
    std::vector<signpost> _signposts; // by position; the first border always has one
};

// Some pipe on the block belongs to this pipe's resource.
bool item_has_same_res_pipe(map_item item, const data_pipe_wrapper& pipe);

// "<address> res: <resource id>", as many log lines name a pipe.
std::string pipe_and_res(const data_pipe_wrapper* pipe);

// "pos: <n> len: <n> end: <n>"
std::string pos_len_end(map_item item);

} // namespace rangeherd
