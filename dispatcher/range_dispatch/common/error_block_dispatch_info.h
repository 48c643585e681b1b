// Who has worked on each error range, and who does in this cycle.
#pragma once

#include "dispatcher/range_dispatch/common/download_map.h"

namespace rangeherd {

// One resource's share of one error range.
struct dispatch_res_info {
    std::string res_id;
    data_pipe_wrapper* pipe = nullptr; // its pipe on the range, if it has one
    range_queue complete_ranges{};
};

struct error_block_dispatch_info : error_range {
    // The use whose pipe is slowest; none, at a cost of 0, when there is no candidate.
    struct replaced_use {
        dispatch_res_info* use = nullptr;
        u32 cost = 0;
    };

    std::vector<dispatch_res_info> uses{};

    bool is_completed_by_res() const;
    u32 server_pipe_count() const;
    u32 peer_pipe_count() const;
    bool has_same_res_pipe(const data_pipe_wrapper* pipe) const;

    // The range needs a fresh start: nobody has worked on it, or none of those who have can go on with it.
    bool is_orphaned(const pipe_list& all_pipes) const;

    // The use of the pipe's resource; null when there is none.
    dispatch_res_info* find_use(const data_pipe_wrapper* pipe);

    // Makes the pipe that of its resource's use, which is added when it is missing.
    dispatch_res_info& set_use_pipe(data_pipe_wrapper* pipe);

    replaced_use select_replaced_use();
    replaced_use select_replaced_keep_alive_use();

    // What the use's pipe has to fetch. Without keep-alive that is one range, completed parts in between included.
    range_queue rest_for(const dispatch_res_info& use) const;

    // The host's answer to `CanCorrectRange`; 0 when it gives none.
    u32 ask_can_correct(IErrorRangesGetter& host, const data_pipe_wrapper& pipe) const;

    // "[<pos> ,<end>)"
    std::string bounds_text() const;
};

// One record per error range: first the resources that the host reports, then those with pipes on the map.
std::vector<error_block_dispatch_info> collect_error_dispatch_infos(const std::vector<error_range>& errors,
                                                                    IErrorRangesGetter* host, download_map& map);

void log_error_dispatch_infos(const strategy_log& log, const std::vector<error_block_dispatch_info>& infos);

} // namespace rangeherd
