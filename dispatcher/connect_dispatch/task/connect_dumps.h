// The long log lines of a connect-dispatch cycle. No decision depends on anything here.
#pragma once

#include "dispatcher/connect_dispatch/task/connect_cycle.h"

namespace rangeherd {

void log_task_settings(const addressed_log& log, const download_status& status, const connect_tuning& tuning);
void log_all_pipes(const connect_cycle& cycle, const pipe_survey& pipes);
void log_resource_speeds(const addressed_log& log, const resource_survey& resources, u32 abandon_count);
void log_all_resource(const addressed_log& log, const resource_survey& resources);
void log_dispatch_state(const connect_cycle& cycle, const dispatch_rules& rules, const dispatch_parameters& parameters);
void log_dispatch_parameters(const connect_cycle& cycle, const dispatch_rules& rules,
                             const dispatch_parameters& parameters, const pipe_survey& pipes);

} // namespace rangeherd
