// The phases of a connect-dispatch cycle. The lists of wrappers that they pass on live no longer than the cycle, and
// any call to the host may leave departed wrappers in them.
#pragma once

#include "dispatcher/connect_dispatch/task/connect_task.h"
#include "dispatcher/connect_dispatch/task/dispatch_rules.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {

// What every phase reads.
struct connect_cycle {
    const connect_variant& variant;
    const addressed_log& log;
    const connect_task& task;
    const connect_tuning& tuning;
    const download_status& status;

    bool is_spared(const data_pipe_wrapper& pipe) const {
        return variant.spares_acc_cdn && pipe.get_res_wrapper()->is_acc_cdn();
    }
};

// "P2SP" is every source but BitTorrent and eMule peers.
struct pipe_survey {
    pipe_list _downloading_p2sp_pipes_speed_known; // the least valuable first
    pipe_list _downloading_p2sp_pipes_speed_unknown;
    pipe_list _downloading_non_p2sp_pipes;
    pipe_list _slow_down_pipes; // let idle earlier, and fit to be resumed

    // Of the P2SP pipes of known speed. The sums leave out those that have no work.
    u32 _fastest_pipe_speed = 0;
    u32 _transfering_pipe_speed_sum = 0;
    u32 _phase_max_speed_sum = 0;

    u32 _all_seen_pipe_speed_sum = 0; // adds the last speeds of the pipes that are not connected
};

class average_speed {
public:
    void add(u32 speed) {
        _sum += speed;
        ++_count;
    }
    u64 value() const { return _count == 0 ? 0 : _sum / _count; }

private:
    u64 _sum = 0;
    u32 _count = 0;
};

struct speeds_by_kind {
    average_speed _avg_svr_pipe_speed;
    average_speed _avg_uad_pipe_speed; // peers that upload and download
    average_speed _avg_seed_pipe_speed;
    average_speed _avg_cdn_pipe_speed;
    average_speed _avg_same_nat_pipe_speed;
    average_speed _avg_bt_pipe_speed;
    average_speed _avg_emule_pipe_speed;
};

struct resource_survey {
    resource_list _res_vec;          // the most promising first
    resource_list _force_to_use_res; // those without a pipe, which `_res_vec` leaves out
    u32 _fastest_res_speed = 0;
    speeds_by_kind averages; // for the log
    bool has_room_for_more = true;
};

inline bool is_measured(const data_pipe_wrapper& pipe) {
    return pipe.is_speed_sample_ready() && is_known(pipe.get_pipe_speed());
}

inline u32 res_speed(const resource_wrapper& resource) {
    return known_or(resource.get_max_speed(), resource.get_max_avg_speed());
}

// In the order in which they run. The first and the last answer how many pipes they closed; opening
// lowers the counts in `parameters` as it goes.
u32 process_connect_failed_res(const connect_cycle& cycle);
pipe_survey init_pipe_vec(const connect_cycle& cycle);
resource_survey init_res_vec(const connect_cycle& cycle);
void open_some_pipe(const connect_cycle& cycle, dispatch_parameters& parameters, const pipe_survey& pipes,
                    const resource_survey& resources);
u32 close_some_pipe(const connect_cycle& cycle, const dispatch_parameters& parameters, pipe_survey pipes);

} // namespace rangeherd
