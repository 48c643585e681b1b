// The two favours that go to the best peers of all tasks: hyper-speed mode, and a reservation against being idled.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/connect_dispatch/global/hyper_speed_mode_manager.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/sort_by_key.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::global_dispatcher;

constexpr std::size_t usual_tracker_peer_count = 256;
constexpr u64 worthwhile_upload_speed = 10 * KiB;

// The pipes that upload, among those walked so far.
struct upload_tally {
    // Pipes that send nothing are left out of the count, so they do not pull the average down.
    u32 count = 0;
    u64 speed_sum = 0;

    void add(u32 up_speed) {
        if (up_speed > 0) ++count;
        speed_sum += up_speed;
    }
};

// Judges the average over the walk so far, not the single peer. With uploads of 15, 9 and 3 KiB/s
// the averages are 15, 12 and 9, so the third peer fails the 10 KiB/s mark. A fourth at 40 lifts
// the average above 16 and passes, so one failure does not end the reservations. While nobody
// uploads the answer is no, which also avoids a division by zero.
bool is_worthwhile(addressed self, const upload_tally& uploads) {
    if (uploads.count == 0) return false;
    const u64 average = uploads.speed_sum / uploads.count;
    LOG_TRACE(log, self, "uploading_pipe_count :", uploads.count, " up_speed_sum: ", uploads.speed_sum,
              " avg_upload_speed: ", average, " B/s");
    return average >= worthwhile_upload_speed;
}

void log_reservation(addressed self, const data_pipe_wrapper& pipe) {
    LOG_TRACE(log, self, pipe.is_reserved() ? "reserved pipe:" : "not reserved pipe:", pipe.pipe_brief(),
              " (*it)->get_up_and_down_score():", pipe.get_up_and_down_score(),
              pipe.is_reserved() ? " can down range length:" : "  can down range length:",
              pipe.can_download_ranges().all_range_length());
}

} // namespace

// A request holds for this tick only. A pipe that is in the mode stays so until it closes.
void global_dispatcher::apply_hyper_speed_mode(const task_list& tasks) const {
    pipe_list pipes;
    for (const task_dispatcher* task : tasks) task->get_all_pipes(pipes);
    LOG_DEBUG(log, addressed{this}, "all_pipes.size():", pipes.size());

    i32 in_hyper_speed_mode_num = 0;
    for (data_pipe_wrapper* pipe : pipes) {
        if (!pipe->can_query_hyper_speed_mode()) continue;
        // Requests from the last tick are withdrawn before new ones are made. The pipes already in
        // the mode are counted, since they use up part of the limit.
        pipe->set_need_hyper_speed_mode(false);
        if (pipe->is_hyper_speed_mode()) ++in_hyper_speed_mode_num;
    }
    LOG_DEBUG(log, addressed{this}, "in_hyper_speed_mode_num:", in_hyper_speed_mode_num);

    const u32 limit = _settings._hyper_speed_mode_pipe_limit;
    // Signed on purpose: when the limit is lowered to 5 while 7 pipes are in the mode, this is -2,
    // where an unsigned difference would wrap to a huge number.
    const i32 set_num = static_cast<i32>(limit) - in_hyper_speed_mode_num;
    LOG_DEBUG(log, addressed{this}, "_hyper_speed_mode_pipe_limit:", limit, " set_num:", set_num);

    auto& manager = hyper_speed_mode_manager::get_instance();
    // Runs on every way out of the function, so no candidate of this tick is carried into the
    // next, when its pipe may be gone.
    const on_scope_exit forget_candidates{[&] { manager.clear(); }};
    for (task_dispatcher* task : tasks) {
        task->classify_pipes();
        task->get_connect_waiting_pipes(pipes);
        for (data_pipe_wrapper* pipe : pipes)
            if (pipe->can_query_hyper_speed_mode()) manager.insert_try_speed_mode_pipe(pipe);
    }
    manager.set_hyper_speed_mode_pipes(set_num);
}

void global_dispatcher::try_reserve_tracker_peers(const task_list& tasks) {
    const u32 seconds = _settings._reserve_tracker_peer_interval;
    // The first call always goes ahead, and an interval of 0 lets every tick through. The product
    // is taken in 64 bits, since a large setting in milliseconds would overflow 32.
    if (_last_reserve_tracker_peer_tick != no_tick &&
        elapsed_since(_last_reserve_tracker_peer_tick) < u64{seconds} * ms_per_second)
        return;

    const u32 now = tick_count();
    // The clock may happen to show the very value that means "never". Storing it would make the
    // next tick reserve again without waiting, so 0 is stored instead.
    _last_reserve_tracker_peer_tick = now == no_tick ? 0 : now;
    LOG_DEBUG(log, addressed{this}, "need to reserve trakcer peer,_reserve_tracker_peer_interval:", seconds,
              " _last_reserve_tracker_peer_tick:", _last_reserve_tracker_peer_tick, " GetTickCount()", now);
    reserve_tracker_peers(tasks);
}

// The best `min` peers are always reserved, and further ones up to `max` while their uploads are worth it.
void global_dispatcher::reserve_tracker_peers(const task_list& tasks) const {
    const u32 min = _settings._min_reserve_tracker_peer;
    const u32 max = _settings._max_reserve_tracker_peer;

    pipe_list peers;
    peers.reserve(usual_tracker_peer_count);
    for (task_dispatcher* task : tasks) task->add_tracker_peer(peers);
    LOG_DEBUG(log, addressed{this}, "tracker_peer_vec.size():", peers.size(), " min_reserved_tracker_peer: ", min,
              " max__reserved_tracker_peer: ", max);
    // With no more than `min` peers all are reserved, so their order does not matter. Otherwise
    // only the best `max` need sorting, as those behind them get no place.
    if (peers.size() > min) partial_sort_by_key(peers, max, &data_pipe_wrapper::get_up_and_down_score, std::greater{});

    upload_tally uploads;
    for (u32 rank = 0; rank < peers.size(); ++rank) {
        data_pipe_wrapper& peer = *peers[rank];
        // Added before the decision, so a peer's own upload counts towards it, as do those of the
        // `min` peers ahead of it.
        uploads.add(peer.get_up_speed());
        // Set for every peer, also to false, so a reservation from an earlier round lapses when
        // the peer has dropped in rank.
        peer.set_reserved(rank < min || (rank < max && is_worthwhile(addressed{this}, uploads)));
        log_reservation(addressed{this}, peer);
    }
}

} // namespace rangeherd
