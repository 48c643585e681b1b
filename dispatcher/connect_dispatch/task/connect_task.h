// What a connect dispatcher is made from.
#pragma once

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/down_speed_calculator.h"
#include "dispatcher/core/task/task_faces.h"

#include <rangeherd/task.h>

namespace rangeherd {

// Borrowed from the bridge, which keeps it all current and alive.
struct connect_task {
    const range_queue& uncomplete_ranges;
    const u64& file_size; // 0 while unknown
    const resource_getter& sources;
    const dispatch_set_info_getter& set_info;
    down_speed_calculator& speed_meter;
    u32 _task_type;
    bool _permit_overlap_download;

    bool is_ordinary() const { return _task_type == ORDINARY_TASK; }
};

// All that tells one kind of connect dispatcher from the other.
struct connect_variant {
    std::string_view name; // also its section of the statistics store
    const logger& log;
    bool abandons_useless_dcdn;     // a dcdn node that holds nothing of what is still needed
    bool peers_wait_for_file_size;  // an ordinary task uses only servers until it knows its size
    bool times_out_every_server;    // otherwise only HTTP and FTP servers are reconnected when their data stops
    bool spares_acc_cdn;            // accelerated-CDN pipes are not closed, held back or given up
    bool logs_ranges_and_file_size; // in the pipe dump and when it creates pipes
};

} // namespace rangeherd
