// Handing each pipe what the map says.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

void give_all_it_can_download(data_pipe_wrapper& pipe, std::string_view log_text) {
    LOG_DEBUG(log, "pipe:[", &pipe, log_text, pipe.can_download_ranges().to_short_string());
    pipe.change_ranges(pipe.can_download_ranges());
}

// An empty list is passed on too: it takes away the work of a pipe that the map no longer names.
void give_prep_ranges(data_pipe_wrapper& pipe) {
    const range_queue& prepared = pipe.prep_ranges();
    if (prepared.empty()) {
        LOG_DEBUG(log, "pipe:[", &pipe, "] chang range to null range.");
        pipe.change_ranges({});
    } else if (prepared == pipe.uncomplete_ranges()) {
        // The pipe already works on exactly these ranges, so it is not disturbed.
        return;
    } else if (!pipe.is_keep_alive() && prepared.size() != 1) {
        // A server pipe gets one range at a time. Of several, only the first is handed over in
        // this call.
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
    // The prepared ranges must be complete before the first pipe is served, because the loop
    // compares and hands out whole lists.
    fill_prep_ranges_from_map();

    bool has_ranged_pipe = false;
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (pipe->can_download_ranges().empty()) continue;
        if (pipe->takes_ranges()) {
            // Set for any pipe that takes ranges, even one that ends up with none, so such a pipe
            // alone keeps the unranged ones from being started below.
            has_ranged_pipe = true;
            give_prep_ranges(*pipe);
        } else if (pipe->is_force_full_range()) {
            give_all_it_can_download(*pipe, "] chang range to can download range:");
        }
    }
    if (!has_ranged_pipe) start_first_unranged_pipe();
}

void normal_dispatcher_imp2::fill_prep_ranges_from_map() {
    SKARNEL_ASSERT_AS(_cur_map.border_count() >= 2, "_cur_map.size() >=2");
    // This only adds to the lists. Whatever a pipe's list held before stays in it.
    for (const map_item item : _cur_map)
        for (data_pipe_wrapper* pipe : item->pipes) pipe->prep_ranges().add_range(item.bounds());
}

// Pipes without range support would all fetch the same bytes, so one is enough.
void normal_dispatcher_imp2::start_first_unranged_pipe() {
    const auto first = std::find_if(_all_pipes.begin(), _all_pipes.end(),
                                    [](const data_pipe_wrapper* pipe) { return !pipe->can_download_ranges().empty(); });
    // Only the first pipe with anything to offer is looked at. While it still has work, no second
    // one is started.
    if (first != _all_pipes.end() && (*first)->is_uncomplete_ranges_empty())
        give_all_it_can_download(**first, "] chang range to can download range(2):");
}

} // namespace rangeherd
