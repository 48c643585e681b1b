// Handing each pipe what the map says.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

void give_all_it_can_download(data_pipe_wrapper& pipe, std::string_view log_text) {
    // A copy, because the host may close the pipe from inside the call, and that empties its sets.
    const range_queue all = pipe.can_download_ranges();
    LOG_DEBUG(log, "pipe:[", &pipe, log_text, all.to_short_string());
    pipe.change_ranges(all);
}

void give_prep_ranges(data_pipe_wrapper& pipe) {
    const range_queue& prepared = pipe.prep_ranges();
    if (prepared.empty()) {
        LOG_DEBUG(log, "pipe:[", &pipe, "] chang range to null range.");
        pipe.change_ranges({});
    } else if (prepared == pipe.uncomplete_ranges()) {
        return;
    } else if (!pipe.is_keep_alive() && prepared.size() != 1) {
        LOG_WARN(log, "server pipe ptr: ", &pipe, " assigned mutil ranges: ", prepared.to_short_string());
        pipe.change_ranges(range_queue(prepared.front()));
    } else {
        LOG_DEBUG(log, "pipe:[", &pipe, "] chang range to prep ranges:", prepared.to_short_string());
        pipe.change_ranges(prepared);
    }
}

} // namespace

void normal_dispatcher_imp2::do_change_ranges() {
    LOG_SCOPE(log, trace, "enter do_change_ranges...", "exit do_change_ranges");
    fill_prep_ranges_from_map();

    bool has_ranged_pipe = false;
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (takes_ranges(*pipe)) has_ranged_pipe = true;
        if (pipe->can_download_ranges().empty()) continue;
        if (takes_ranges(*pipe)) {
            give_prep_ranges(*pipe);
        } else if (pipe->is_force_full_range()) {
            give_all_it_can_download(*pipe, "] chang range to can download range:");
        }
    }
    if (!has_ranged_pipe) start_first_unranged_pipe();
}

void normal_dispatcher_imp2::fill_prep_ranges_from_map() {
    SKARNEL_ASSERT(_cur_map.border_count() >= 2);
    for (const map_item item : _cur_map)
        for (data_pipe_wrapper* pipe : item->pipes) pipe->prep_ranges().add_range(item.bounds());
}

// Pipes without range support would all fetch the same bytes, so one is enough.
void normal_dispatcher_imp2::start_first_unranged_pipe() {
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (pipe->can_download_ranges().empty()) return;
        if (pipe->is_uncomplete_ranges_empty())
            give_all_it_can_download(*pipe, "] chang range to can download range(2):");
        return;
    }
}

} // namespace rangeherd
