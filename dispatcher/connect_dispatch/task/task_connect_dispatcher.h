#pragma once

#include "dispatcher/connect_dispatch/task/connect_task.h"
#include "dispatcher/connect_dispatch/task/dispatch_rules.h"
#include "dispatcher/core/base/last_tick_wrapper.h"
#include "dispatcher/core/task/dispatcher.h"

namespace rangeherd {

struct connect_cycle;
struct pipe_survey;

// Decides, about every two seconds, which pipes one task gains and loses. It keeps what must outlast a cycle and runs
// the phases of connect_cycle.h in order. It holds no wrapper between cycles.
class task_connect_dispatcher : public connect_dispatcher {
public:
    task_connect_dispatcher(const task_connect_dispatcher&) = delete;
    task_connect_dispatcher& operator=(const task_connect_dispatcher&) = delete;

    void do_connect_dispatch() final;
    void period_dispatch() final;
    bool need_find_more_resource() final;

protected:
    task_connect_dispatcher(const connect_variant& variant, const connect_task& task);

    virtual void load_speed_snapshot();

    const connect_task _task;
    const addressed_log _log;

private:
    static constexpr u32 cycle_interval = 1800; // a little less than the bridge's period, so that no tick is missed

    void run_cycle();
    void init_download_status_info();
    void load_global_state();
    void load_task_settings();
    u32 update_net_stat();
    rule_inputs gather_rule_inputs();
    dispatch_parameters calc_dispatch_parameters(const connect_cycle& cycle, const pipe_survey& pipes);

    const connect_variant& _variant;
    connect_tuning _tuning;
    dispatch_rules _rules{_tuning, _log};
    download_status _status;
    last_tick_wrapper _cycle_gate{cycle_interval};
    bool _need_find_more_res = true;
    u32 _speed_recover_mode_to_open_pipe_count = 0; // what opening left of it in the last cycle
};

} // namespace rangeherd
