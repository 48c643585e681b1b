// Work that only silent pipes hold goes to an idle pipe, once they have held it for longer than the engine waits
// before it fails a silent pipe. A peer that connects and never sends is failed, connects again and, idle, takes the
// same block back before the server stage could give it to a server; no other stage moves a short block without
// overlap, or a long one from peer to peer, and the task would wait for such peers for ever.
// Ends: peers that connect and never send retake, one after another, the short blocks that only the origin could fetch.
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

// A pipe gives way to one whose silence is this much shorter. So among pipes that are all silent, each gets its turn.
constexpr u32 patience = silence_meter::patience;

constexpr u32 stuck_after = silence_meter::stuck_after;

bool is_long_silent(const data_pipe_wrapper* pipe) { return pipe->silence().total() >= stuck_after; }

// Strikes off and answers the least silent of the idle pipes that can serve, if all the holders give way to it.
template <class CanServe>
data_pipe_wrapper* take_relief(const pipe_list& holders, pipe_list& idle, CanServe can_serve) {
    if (holders.empty() || !std::all_of(holders.begin(), holders.end(), is_long_silent)) return nullptr;
    u32 bound = all_ones;
    for (const data_pipe_wrapper* holder : holders) bound = std::min(bound, holder->silence().total() - patience + 1);

    data_pipe_wrapper* relief = nullptr;
    for (data_pipe_wrapper* pipe : idle) {
        if (pipe->silence().total() >= bound || !pipe->is_connected() || !can_serve(*pipe)) continue;
        relief = pipe;
        bound = pipe->silence().total();
    }
    if (relief == nullptr) return nullptr;

    LOG_DEBUG(log, "pipe: ", pipe_and_res(relief), " relieves silent pipe: ", pipe_and_res(holders.front()));
    remove_pipe_from_list(idle, relief);
    return relief;
}

} // namespace

void normal_dispatcher_imp2::relieve_silent_pipes() {
    if (std::none_of(_all_pipes.begin(), _all_pipes.end(), is_long_silent)) return;

    // The need lists will not do: they are short, and silent pipes may fill them.
    pipe_list idle = _cur_map.pipes_without_block(_all_pipes);
    std::erase_if(idle, [](const data_pipe_wrapper* pipe) {
        return !pipe->takes_ranges() || !(pipe->is_keep_alive() || pipe->get_res_wrapper()->is_server());
    });

    for (error_block_dispatch_info& info : _error_dispatch_infos)
        if (!info.is_completed_by_res()) relieve_error_range(info, idle);
    for (const map_item item : _cur_map)
        if (item->is_ordinary()) relieve_block(item, idle);
}

void normal_dispatcher_imp2::relieve_error_range(error_block_dispatch_info& info, pipe_list& idle) {
    // Every pipe on the range must be silent. The records will not do: each names only one pipe of its resource, and
    // another of that resource may be the one at work.
    pipe_list holders;
    for (const map_item item : _cur_map.items_over(info.block))
        for (data_pipe_wrapper* pipe : item->pipes) add_pipe_to_list(holders, pipe);
    data_pipe_wrapper* relief =
        take_relief(holders, idle, [&](const data_pipe_wrapper& pipe) { return may_correct(info, pipe); });
    if (relief == nullptr) return;

    for (const map_item item : _cur_map.items_over(info.block)) item->pipes.clear();
    assign_range_to_pipe1(info.rest_for(info.set_use_pipe(relief)), relief);
}

// Ends: peers that stall, each holding the one open range until the engine's time-out fails it, hand it on to the next
// stalled peer, and the server that would fetch the whole file never gets it
// (tests/host/stalls/stalled-peers-pass-on-the-open-range.json).
void normal_dispatcher_imp2::relieve_at_unknown_filesize(const pipe_list& holders, pipe_list& idle) {
    data_pipe_wrapper* relief = take_relief(holders, idle, [](const data_pipe_wrapper&) { return true; });
    if (relief == nullptr) return;

    for (data_pipe_wrapper* holder : holders) holder->change_ranges({});
    relief->change_ranges(_task.uncomplete_ranges());
}

void normal_dispatcher_imp2::relieve_block(map_item item, pipe_list& idle) {
    const range block = item.bounds();
    data_pipe_wrapper* relief = take_relief(
        item->pipes, idle, [&](const data_pipe_wrapper& pipe) { return pipe.can_download_ranges().is_overlap(block); });
    if (relief == nullptr) return;

    const range held = *relief->can_download_ranges().ranges_from(block.pos).begin();
    _cur_map.assign_range_to_pipe(range_intersect(block, held), relief);
}

} // namespace rangeherd
