#pragma once

#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/range_dispatch/common/error_block_dispatch_info.h"
#include "dispatcher/range_dispatch/common/normal_dispatcher_config.h"

#include <map>

namespace rangeherd {

class down_speed_calculator;

// The server strategy: range dispatch for ordinary tasks.
//
// Every request runs one whole cycle. It lays the pipes' present work out on a fresh map and lists the pipes that
// need more; each stage then serves some of those and strikes them off, and the commit hands every pipe the blocks
// that carry its name. Here "server pipe" means one without keep-alive, which fetches a single range per request,
// and "p2p pipe" one with it.
class normal_dispatcher_imp2 final : public dispatcher {
public:
    // Each of the host's three objects may be null.
    normal_dispatcher_imp2(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                           IUncompleteRangesGetter* uncomplete, const resource_getter& resources,
                           const dispatch_set_info_getter& set_info, const starvation_clock& starvation,
                           const down_speed_calculator& speed_meter, bool permit_overlap_download);
    ~normal_dispatcher_imp2() override;

    void do_dispatch(const range_queue& requested) override;
    void do_period_dispatch() override;
    void request_assign_range(data_pipe_wrapper* pipe) override;

private:
    static constexpr const logger& log = logs::normal_dispatcher_imp2;

    // Offers each pipe of the list to `serve`, in order, and strikes off those for which it answers true.
    template <class Serve>
    static void serve_each(pipe_list& list, Serve serve) {
        auto kept = list.begin();
        for (data_pipe_wrapper* pipe : list)
            if (!serve(pipe)) *kept++ = pipe;
        list.erase(kept, list.end());
    }

    // The cycle (normal_dispatcher_imp2.cpp)
    void init(const range_queue& requested);
    void read_task_ranges(const range_queue& requested);
    void dispatch_at_unknown_filesize();
    void run_dispatch_steps();
    void dispatch_for_all_same_server_res();

    // pipe_preparation.cpp
    void refresh_pipes();
    void renew_min_expect_len(data_pipe_wrapper& pipe) const;
    u32 calc_min_expect_len(const data_pipe_wrapper& pipe) const;
    static void reopen_if_silent(data_pipe_wrapper& pipe);
    bool is_busy(const data_pipe_wrapper& pipe) const;
    void cacl_need_dispatch_pipes();
    enum class pipe_need { nothing, more, work }; // more: beside the work that it has
    pipe_need need_of(const data_pipe_wrapper& pipe) const;
    static bool is_peer(const data_pipe_wrapper& pipe);
    static bool is_running_dry(const data_pipe_wrapper& pipe);
    void list_running_dry_peer(data_pipe_wrapper* pipe);
    void list_idle_server_pipe(data_pipe_wrapper* pipe);
    // What the stages could hand an idle peer in a crowded cycle, worked out once, when first needed.
    struct crowd_offers {
        std::optional<std::vector<range>> ranges;                      // of the priority, rest and rarest stages
        std::optional<std::vector<error_block_dispatch_info>> repairs; // in a starved task only
    };
    bool are_places_held_in_vain(const std::vector<pipe_need>& needs, crowd_offers& offers);
    bool could_be_given_work(const data_pipe_wrapper& pipe, crowd_offers& offers);
    bool could_repair(const data_pipe_wrapper& pipe, const range& block, crowd_offers& offers);
    bool has_room_for_p2p_pipe() const;
    bool has_need_dispatch_p2p_pipes() const;
    bool has_need_dispatch_pipes() const;
    void remove_expect_pos_pipe(const data_pipe_wrapper* pipe);
    void remove_need_dispatch_server_pipe(const data_pipe_wrapper* pipe);
    void mark_server_pipe_served(const data_pipe_wrapper* pipe);

    // cycle_dump.cpp
    void log_task_state() const;
    void log_pipes_statistics() const;
    std::string p2p_list_sizes() const;
    static std::string lines_of(const range_queue& ranges);
    static void log_each(std::string_view label, const std::vector<range>& ranges);

    // map_building.cpp
    void build_download_map();
    void build_map_with_pipes();
    void try_extend_server_assigned_range();
    bool extend_over_next(map_item item);
    void log_cur_map();
    std::vector<range> cacl_no_assigned_ranges(const std::vector<range>& ranges);
    std::vector<range> unassigned_parts(const std::vector<range>& ranges);

    // error_stage.cpp
    void dispatch_error_blocks();
    void cacl_error_block_dispatch_info();
    void dispatch_abort_error_block();
    bool continue_error_range(const error_block_dispatch_info& info, dispatch_res_info& use, data_pipe_wrapper* pipe);
    void dispatch_no_assigned_error_block();
    data_pipe_wrapper* correct_error_range(error_block_dispatch_info& info, const pipe_list& candidates);
    bool may_correct(const error_block_dispatch_info& info, const data_pipe_wrapper& pipe) const;
    void assign_range_to_pipe1(const range_queue& ranges, data_pipe_wrapper* pipe);

    // expected_position_stage.cpp
    void dispatch_expect_pos_pipes();
    void dispatch_one_expect_pos_pipe(u64 pos, data_pipe_wrapper* pipe, pipe_list& out);
    std::optional<map_item> find_block_ahead(u64 pos, const data_pipe_wrapper& pipe);
    bool is_worth_reading_through(u64 through_len, const data_pipe_wrapper& pipe) const;
    void dispose_out_pipes(const pipe_list& out);

    // priority_stage.cpp
    void dispatch_priority_ranges();
    void dispatch_priority_ranges_only_origin_server();
    static std::vector<range> priority_ranges_to_dispatch(const cycle_ranges& task);
    pipe_list strike_off_running_priority_ranges(std::vector<range>& need) const;
    void move_busy_pipes_to_priority_ranges(const std::vector<range>& need, pipe_list downloading);
    data_pipe_wrapper* find_idle_server_pipe_for(const range& r) const;
    void remove_pipe_from_dw_map(const data_pipe_wrapper* pipe);

    // rest_stage.cpp
    void dispatch_rest_ranges();
    enum class stage_log { on, quiet }; // quiet: worked out ahead, for the lists
    std::vector<range> coming_rest_ranges();
    std::vector<range> cacl_rest_ranges(stage_log logs) const;

    // rarest_stage.cpp
    void density_gate();
    bool is_density_period_over(u32 now) const;
    std::vector<range> coming_rarest_ranges();
    range_queue rarest_of_cycle(u32 now, stage_log logs) const;
    range_queue cacl_rarest_ranges(stage_log logs) const;

    // server_stage.cpp
    using divide_step = bool (normal_dispatcher_imp2::*)(map_item, data_pipe_wrapper*);
    void dispatch_server_pipes();
    void dispatch_server_pipes_same_resource();
    bool dispatch_one_server_pipe(data_pipe_wrapper* pipe, divide_step try_divide);
    std::optional<map_item> find_item_assign_to_server(const range& limit);
    bool try_divide_item(map_item item, data_pipe_wrapper* pipe);
    bool try_divide_item_same_resource(map_item item, data_pipe_wrapper* pipe);

    // p2p_stage.cpp
    u64 idle_expect_len(const data_pipe_wrapper& pipe) const;
    template <class Give>
    void serve_idle_p2p_pipes(Give give);
    void dispatch_p2p_pipes();
    void dispatch_not_enough_pipes();
    u64 dispatch_one_p2p_pipe(data_pipe_wrapper* pipe, u64 expect);
    void dispatch_ranges_use_p2p_pipes(std::vector<range>& list);
    u64 dispatch_ranges_use_one_p2p_pipe(std::vector<range>& list, data_pipe_wrapper* pipe, u64 expect);

    // overlap_stage.cpp
    using overlap_step = std::function<bool(data_pipe_wrapper*, u64 expect)>;
    void calc_average_overlap_pipes();
    void run_overlap_passes(const overlap_step& join, const overlap_step& replace);
    void dispatch_for_normal_overlap();
    bool try_overlap_normal_with(data_pipe_wrapper* pipe, u64 expect);
    bool try_replace_normal_overlap(data_pipe_wrapper* pipe, u64 expect);
    bool has_room_for(map_item item, const data_pipe_wrapper& pipe) const;

    // error_overlap_stage.cpp
    void dispatch_for_error_overlap();
    bool try_overlap_error_block_with(data_pipe_wrapper* pipe);
    bool try_replace_error_block_overlap(data_pipe_wrapper* pipe);
    bool has_room_for(const error_block_dispatch_info& info, const data_pipe_wrapper& pipe) const;

    // relief_stage.cpp
    void relieve_silent_pipes();
    void relieve_error_range(error_block_dispatch_info& info, pipe_list& idle);
    void relieve_block(map_item item, pipe_list& idle);
    void relieve_at_unknown_filesize(const pipe_list& holders, pipe_list& idle);

    // commit.cpp
    void do_change_ranges();
    void fill_prep_ranges_from_map();
    void start_first_unranged_pipe();

    com_ptr<IErrorRangesGetter> _error_source;
    com_ptr<IPriorityRangesGetter> _priority_source;
    com_ptr<IUncompleteRangesGetter> _uncomplete_source;
    const resource_getter& _resources;
    const dispatch_set_info_getter& _set_info;
    const starvation_clock& _starvation;
    const down_speed_calculator& _speed_meter;
    const bool _permit_overlap_download;
    const normal_dispatcher_config _config = load_normal_dispatcher_config();

    // Kept from cycle to cycle.
    range_queue _rarest_ranges;
    u32 _last_cacl_density_tick = 0;
    u64 _last_cacl_density_file_size = 0;

    // Valid for one cycle.
    cycle_ranges _task;
    u32 _block_size = 1;
    download_map _cur_map{{log}};
    std::vector<error_block_dispatch_info> _error_dispatch_infos;
    pipe_list _all_pipes;
    bool _is_all_same_server_res = true;
    u32 _average_overlap_server_pipes = 0; // how many of each kind may share a block
    u32 _average_overlap_p2p_pipes = 0;

    // The pipes that still wait for work in this cycle.
    pipe_list _need_dispatch_server_pipes;
    pipe_list _need_dispatch_p2p_pipes;
    pipe_list _not_enough_p2p_pipes;                     // they have work, but are about to run dry
    std::map<u64, data_pipe_wrapper*> _expect_pos_pipes; // waiting server pipes, by where their stream stands
};

} // namespace rangeherd
