// The P2P strategy. Every request runs one whole cycle: it sorts the pipes into lists, builds the download map, and
// lets the stages serve the pipes that need ranges, in this order:
//
//     error blocks, priority ranges, expected positions, rare blocks, overlap or cut
//
// The stages edit only the map and the pipes' prepared ranges. The host hears of the result at the end.
#pragma once

#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/range_dispatch/common/density_calculator.h"
#include "dispatcher/range_dispatch/common/error_block_dispatch_info.h"
#include "dispatcher/range_dispatch/common/normal_dispatcher_config.h"
#include "dispatcher/range_dispatch/p2p/busy_span.h"
#include "dispatcher/range_dispatch/p2p/cycle_pipe.h"

#include <map>
#include <unordered_map>

namespace rangeherd {

class down_speed_calculator;

class normal_dispatcher_imp final : public dispatcher {
public:
    // The references are to members of the bridge, which keeps them current and outlives the dispatcher.
    normal_dispatcher_imp(IErrorRangesGetter* error_getter, const range_queue& priority_ranges,
                          const range_queue& uncomplete_ranges, const u64& file_size, const resource_getter& resources,
                          const dispatch_set_info_getter& set_info, const starvation_clock& starvation,
                          const down_speed_calculator& task_speed, u32 task_type, bool permit_overlap_download);
    ~normal_dispatcher_imp() override;

    void do_dispatch(const range_queue& requested) override;
    void do_period_dispatch() override;
    void request_assign_range(data_pipe_wrapper* pipe) override;
    bool need_find_more_resource() override { return false; }

private:
    struct density_entry {
        u64 pos;
        u32 count;
    };

    // The blank blocks that a server pipe is to get, and the log's words for why the run ends there.
    struct blank_run {
        range bounds;
        const char* ending;
    };

    // An ordinary block, with all that the rest stage can know of it before it knows the pipe that asks.
    struct rest_block {
        map_item item;
        range bounds;
        const data_pipe_wrapper* holder = nullptr; // the pipe that leads it; none on a blank block
        u32 holder_index = 0;                      // of its figures in `_rest_holders`
        range span{};                              // with the next block, if the holder is on that too
        bool is_shared = false;
        bool has_half_top_pipe = false;

        bool is_held_by(const data_pipe_wrapper* pipe) const {
            return holder == pipe || (is_shared && item->has_pipe(pipe));
        }
    };

    using candidate_list = std::vector<rest_block_candidate>;

    static constexpr const logger& log = logs::normal_dispatcher_imp;

    // normal_dispatcher_imp.cpp
    void init(const range_queue& requested);
    void withdraw_all_assignments();
    void dispatch_at_unknown_filesize();
    data_pipe_wrapper* heir_of_open_range() const;
    bool is_res_other_pipe_downloading(const data_pipe_wrapper& pipe) const;
    void dispatch_at_know_filesize();
    void log_cur_map();
    void do_change_ranges();

    // collect_pipes.cpp
    static bool is_dispatchable(const data_pipe_wrapper& pipe);
    void collect_pipes();
    void enlist(data_pipe_wrapper& wrapper);
    bool keeps_its_work(const data_pipe_wrapper& pipe) const;
    bool is_need_dispatch(const cycle_pipe& pipe) const;
    bool has_half_top_download(const data_pipe_wrapper& pipe) const;
    void remove_expect_pos_pipe(const data_pipe_wrapper* pipe);

    // min_expect_len.cpp
    void calc_min_expect_len(data_pipe_wrapper& pipe) const;
    u64 measured_server_expect_len(u32 resource_speed, u32 base) const;
    u64 unmeasured_server_expect_len(const data_pipe_wrapper& pipe, u32 base) const;
    u64 peer_expect_len(data_pipe_wrapper& pipe, u32 base) const;

    // full_range_pipes.cpp
    void close_full_range_pipes();
    void try_close_duplicate(data_pipe_wrapper& pipe) const;

    // build_map.cpp
    void build_download_map();
    bool calc_density();
    bool is_full_file_source(const range_queue& held) const;
    void build_density_map();
    u32 density_at(u64 pos) const;
    u64 block_align_down(u64 border) const;
    u64 next_block_end(u64 pos) const;
    void build_map_with_pipes();
    range_queue work_to_keep(const cycle_pipe& pipe) const;
    void enter_pipe(const range& r, data_pipe_wrapper* pipe);
    void insert_block_border(const range& r);

    // assignment.cpp
    void assign_range_to_pipe(const range& r, data_pipe_wrapper* pipe);
    void assign_range_to_pipe1(const range& r, data_pipe_wrapper* pipe);
    void assign_range_to_pipe1(const range_queue& ranges, data_pipe_wrapper* pipe);
    void truncate_prep_ranges(const pipe_list& pipes, u64 pos);
    void add_prep_range(const range& r, data_pipe_wrapper* pipe);

    // take_blank_blocks.cpp. `r` begins and ends on borders of the map.
    bool try_assign_pipe(const range& r, const cycle_pipe& pipe);
    bool try_assign_pipe_prior(const range& r, const cycle_pipe& pipe);
    bool try_assign_svr_pipe(const range& r, const cycle_pipe& pipe, bool prior);
    blank_run extend_blank_run(map_item first, const range& r, const cycle_pipe& pipe, bool prior);
    bool try_assign_keep_alive_pipe(const range& r, const cycle_pipe& pipe);

    // error_stage.cpp
    void dispatch_error_blocks();
    void calc_error_block_dispatch_info();
    void dispatch_abort_error_use(const error_block_dispatch_info& info, dispatch_res_info& use);
    bool continue_error_range(const error_block_dispatch_info& info, dispatch_res_info& use, data_pipe_wrapper* pipe);
    bool no_assigned_error_helper(error_block_dispatch_info& info);
    bool has_stood_still(const error_block_dispatch_info& info);
    bool can_correct_error_range(const data_pipe_wrapper& pipe, const error_block_dispatch_info& info) const;
    bool try_pipe_overlap_error_range(const cycle_pipe& pipe);
    bool try_join_error_range(const cycle_pipe& pipe, error_block_dispatch_info& info);
    void join_error_range(const error_block_dispatch_info& info, dispatch_res_info& use, data_pipe_wrapper* pipe);

    // priority_stage.cpp
    void dispatch_priority_ranges();
    bool serve_from_priority_range(const range& r, const cycle_pipe& pipe);

    // expect_pos_stage.cpp
    void dispatch_expect_pos_pipes();
    bool dispatch_one_expect_pos_pipe(u64 pos, data_pipe_wrapper* pipe);
    std::optional<map_item> find_target_block(u64 pos, const data_pipe_wrapper& pipe);
    bool is_worth_going_through(u64 pos, map_item target, const data_pipe_wrapper& pipe) const;
    std::optional<u64> end_of_rarest_part(map_item target) const;
    void displace_pipes(map_item target, const range& taken);
    void take_pipe_off_first_prep_range(data_pipe_wrapper* pipe);

    // rare_stage.cpp
    void dispatch_rare_block_prior();
    void offer_block(const range& block, cycle_pipe_list& takers);

    // rest_stage.cpp
    void forget_rest_lists();
    void rest_blocks_outdated();
    void figures_outdated(const data_pipe_wrapper* pipe);
    void dispatch_rest_pipes();
    void calc_average_overlap_pipes();
    u32 count_unfinished_blocks();
    u64 percent_needed() const;
    void dispatch_one_rest_pipe(const cycle_pipe& pipe);
    candidate_list take_blanks_and_find_candidates(const cycle_pipe& pipe);

    // overlap_or_cut.cpp
    void list_rest_blocks();
    u32 rest_holder_index(const data_pipe_wrapper& holder);
    busy_span busy_span_of(const rest_block& block, const contender& newcomer) const;
    std::optional<rest_block_candidate> assign_overlap_or_cut(const rest_block& block, const data_pipe_wrapper& pipe,
                                                              const contender& newcomer, const range& servable);
    contender newcomer_figures(const data_pipe_wrapper& pipe);
    const contender& contender_of(const data_pipe_wrapper& pipe);
    bool has_half_top_pipe(const block_info& block) const;
    // `reason` is not `none`.
    std::optional<rest_block_candidate> overlap_candidate(overlap_reason reason, const range& bounds, map_item block,
                                                          const data_pipe_wrapper& pipe, const range& servable) const;
    std::optional<rest_block_candidate> cut_candidate(const busy_span& span, const data_pipe_wrapper& holder,
                                                      const data_pipe_wrapper& pipe, const range& servable) const;

    // The task
    com_ptr<IErrorRangesGetter> _error_getter;
    const range_queue& _task_priority_ranges;
    const range_queue& _task_uncomplete_ranges;
    const u64& _task_file_size;
    const resource_getter& _resources;
    const dispatch_set_info_getter& _set_info;
    const starvation_clock& _starvation;
    const down_speed_calculator& _task_speed;
    const u32 _task_type;
    const bool _permit_overlap_download;

    const normal_dispatcher_config _config = load_normal_dispatcher_config();
    const strategy_log _shared_log{log, concat(addressed{this})};
    u64 _max_download_bytes = 0; // of any one pipe, ever
    // In this cycle a pipe that is still connecting takes no new work.
    bool _takes_work_once_connected = false;

    // The sources are counted anew only when the versions of their holdings are no longer these.
    std::vector<u64> _counted_holdings;
    std::optional<lack_table> _lack_table;

    // Everything below belongs to one cycle, and is rebuilt before the next one reads it.
    cycle_ranges _ranges;
    u64 _uncomplete_length = 0;
    u32 _block_size = 1;

    pipe_list _all_pipes;
    pipe_list _full_range_pipes; // cannot be given a part of a range
    cycle_pipe_list _dispatchable_pipes;
    std::vector<range_queue> _cycle_work; // of each dispatchable pipe, in that order: what the map holds it to
    cycle_pipe_list _need_dispatch_pipes; // the best first; a pipe leaves when it is served
    std::map<u64, data_pipe_wrapper*> _expect_pos_pipes; // those of them that could read on without reconnecting
    u32 _max_recent_max_speed = 0;

    download_map _cur_map{_shared_log};
    std::vector<error_block_dispatch_info> _error_dispatch_infos;
    // Of each error range by position: the bytes its resources had completed, and since when.
    std::map<u64, std::pair<u64, u32>> _error_progress;
    std::vector<density_record> _density_records;
    std::vector<density_entry> _density_map; // by position; empty while rarity plays no part
    u32 _max_density_count = 0;

    // Near the end every idle pipe weighs every busy block, so the rest stage keeps what it learns from walk to walk.
    // A cycle starts it afresh (forget_rest_lists), and the rest stage is the first to fill it. From then on the map
    // changes only through the assignments and insert_block_border, which say so (rest_blocks_outdated), and a pipe's
    // prepared ranges only through the assignments (figures_outdated).
    std::unordered_map<const data_pipe_wrapper*, contender> _contenders; // a pipe's, until its prepared ranges change
    std::vector<rest_block> _rest_blocks;
    bool _are_rest_blocks_stale = true;

    // The figures of the pipes that lead rest blocks, and where each one's are. Listed with the blocks.
    std::vector<contender> _rest_holders;
    std::unordered_map<const data_pipe_wrapper*, u32> _rest_holder_indexes;

    // Each walk starts these afresh.
    // Whether the pipe that asks may overlap a block depends only on the block's leader and on whether the pipe comes
    // late to it, so it is judged once for each, two places per leader. Nothing is judged yet where a place is empty.
    std::vector<std::optional<overlap_reason>> _overlap_verdicts;
    // Asked once a walk, since the logger answers by walking up its parents, and most busy blocks are refused.
    bool _walk_is_logged = false;

    // How many pipes of each kind may work on one error range.
    u32 _average_overlap_server_pipes = 0;
    u32 _average_overlap_p2p_pipes = 0;
};

} // namespace rangeherd
