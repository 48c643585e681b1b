#pragma once

#include "dispatcher/progressive/small_file/task_survey.h"

#include <map>
#include <set>

namespace rangeherd::small_file {

struct download_block_info {
    bool is_complete = false;
    pipe_list pipes;     // in the order they joined
    u64 sort_length = 0; // set by `sort_blocks_by_share`

    bool is_blank() const { return !is_complete && pipes.empty(); }
};

// Tells a server pipe to stop where it is.
inline constexpr range stop_range{0, 0};

// What one cycle is going to do: the file cut into blocks, each with its pipes, and the ranges that each pipe is to
// get. No pipe hears of it before `change_ranges`.
class block_plan {
public:
    using block_map = std::map<range, download_block_info, range_less>;
    using block_it = block_map::iterator;
    using block_list = std::vector<block_it>;

    explicit block_plan(const task_survey& task) : _task(task), _owner(task.owner()) {}

    // Starts from the ranges that the pipes hold now.
    void init_curr_dispatch_info();
    void change_ranges() const;

    // Blocks
    block_it begin() { return download_map.begin(); }
    block_it end() { return download_map.end(); }
    block_list incomplete_blocks();

    // Both parts start as copies of the block, whose iterator is spent.
    struct block_parts {
        block_it head, tail;
    };
    block_parts split(block_it block, u64 pos);

    // Makes one block of [first, last), with the record of the first.
    block_it merge(block_it first, block_it last);

    void assign(block_it block, data_pipe_wrapper* pipe); // in the map and in the result
    void remove_svr_pipes_from_block(pipe_list& pipes);
    void remove_pipe_from_download_map(data_pipe_wrapper* pipe);

    // Results. A server pipe fetches one range, so adding to its entry replaces it.
    void add_to_result(data_pipe_wrapper* pipe, const range_queue& ranges);
    void add_to_result(data_pipe_wrapper* pipe, const range& r) { add_to_result(pipe, range_queue(r)); }
    void change_result(data_pipe_wrapper* pipe, range_queue ranges);
    void remove_from_result(data_pipe_wrapper* pipe);
    bool has_result(const data_pipe_wrapper* pipe) const { return result.contains(pipe); }

    // Without an entry, what the pipe holds now.
    const range_queue& get_result_ranges(const data_pipe_wrapper* pipe) const;
    u64 result_length(const data_pipe_wrapper* pipe) const { return get_result_ranges(pipe).all_range_length(); }

    void print_download_map() const;

    // Counts the changes, so that what was worked out from the plan can be kept until the next. Every change to a
    // block's pipes comes with one of the calls above.
    u64 changes() const { return _changes; }

private:
    using position_set = std::set<u64>;

    u64 closed_end(const range& r) const { return r.is_open() ? _task.file_size() : r.end(); }
    void init_result(const pipe_list& pipes);
    position_set build_cut_pos_set(const pipe_list& pipes) const;
    void add_ranges_to_cut_pos_set(position_set& cut_pos_set, const range_queue& ranges) const;
    void build_download_map(const position_set& cut_pos_set);
    void add_pipe_to_download_map(data_pipe_wrapper* pipe);
    void hand_over(data_pipe_wrapper* pipe, const range_queue& ranges) const;

    void print_cut_pos_set(const position_set& cut_pos_set) const;
    void print_dispatch_ressult() const;

    const task_survey& _task;
    addressed _owner;
    block_map download_map;
    std::map<const data_pipe_wrapper*, range_queue> result;
    u64 _changes = 0;
};

} // namespace rangeherd::small_file
