// Lets go of the pipes that a task is better off without. They only go idle, and may be resumed later.
#include "dispatcher/connect_dispatch/global/bandwidth_detector.h"
#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/connect_dispatch/pipe_value_less.h"
#include "dispatcher/connect_dispatch/task/connect_cycle.h"
#include "dispatcher/core/services/dispatch_config.h"

#include <span>

namespace rangeherd {

namespace {

// How much of the task's speed one cycle may give away.
struct speed_allowance {
    u32 percent;
    u32 at_most;

    // The percentage rules at low speeds and the cap at high ones. Under the recovery allowance
    // 500 KiB gives 75 KiB, while 2000 KiB would give 300 KiB and is held to 150 KiB.
    u32 of(u32 speed) const { return std::min(share_of(speed, percent), at_most); }
};

constexpr speed_allowance net_stat_recovery_allowance{15, 150 * KiB};
constexpr speed_allowance congestion_allowance{20, no_limit};
constexpr speed_allowance low_speed_allowance{5, 50 * KiB};

constexpr u32 congestion_reserve_percent = 80; // of what the pipes have shown they can do
constexpr u32 low_speed_percent = 10;          // of the fastest pipe's speed

// Every closer takes pipes in value order, the least valuable first, and answers how many it counted as closed. A pipe
// that refuses to go idle still counts.
class pipe_closer {
public:
    // The survey is taken over by value because the closers sort and shorten its lists. The cycle
    // and the parameters are only referred to and must outlive the closer.
    pipe_closer(const connect_cycle& cycle, const dispatch_parameters& parameters, pipe_survey pipes)
        : _cycle(cycle), _log(cycle.log), _parameters(parameters), _pipes(std::move(pipes)) {}

    void calc_max_choke_time();
    u32 close_long_time_choked_pipe();
    u32 close_by_mode() const;
    u32 close_low_speed_pipes_for_other_task();

private:
    u32 close_choked_pipes_in_vec(pipe_list& pipes) const;
    bool close_if_choked(data_pipe_wrapper& pipe) const;

    pipe_list merge_pipe_vectors() const;
    u32 close_pipe_for_recovering_net_stat(const pipe_list& pipes) const;
    u32 adapt_to_congestion_point(const pipe_list& pipes) const;
    // The result is a view into the list passed in, so that list must stay alive and unchanged
    // while the view is in use.
    std::span<data_pipe_wrapper* const> outside_congestion_reserve(const pipe_list& pipes) const;
    u32 close_low_speed_pipes_for_p2sp_task(const pipe_list& pipes) const;

    bool is_slow(const data_pipe_wrapper& pipe) const;
    bool stays_open(const data_pipe_wrapper& pipe) const;
    void let_slow_pipe_idle(data_pipe_wrapper& pipe) const;

    const connect_cycle& _cycle;
    const addressed_log& _log;
    const dispatch_parameters& _parameters;
    pipe_survey _pipes;
    // At this starting value practically no choke counts as long, so calc_max_choke_time has to
    // run before the choked pipes are looked for.
    u32 _max_choke_time = no_limit;
};

bool is_passive(const data_pipe_wrapper& pipe) { return pipe.get_res_wrapper()->is_pasv(); }
// Checked again right before a pipe is used, since letting another pipe go idle may have made this
// one depart in the meantime.
bool has_speed(const data_pipe_wrapper& pipe) { return !pipe.has_left() && pipe.is_speed_known(); }

void pipe_closer::calc_max_choke_time() {
    LOG_SCOPE(_log, info, " enter calc_max_choke_time().", "exit calc_max_choke_time().");
    const u32 speed = _cycle.task.speed_meter.get_speed();
    const u32 bandwidth = current_local_bandwidth();
    if (is_known(speed) && is_too_small_to_judge(bandwidth)) LOG_ERROR(_log, "too small bandwidth :", bandwidth / KiB);
    _max_choke_time = max_choke_time(speed, bandwidth);
}

// The two calls are separate statements because the operands of a sum have no fixed order of
// evaluation, and the unmeasured pipes are to go first.
u32 pipe_closer::close_long_time_choked_pipe() {
    LOG_SCOPE(_log, info, " enter close_long_time_choked_pipe().", " exit close_long_time_choked_pipe().");
    const u32 unmeasured = close_choked_pipes_in_vec(_pipes._downloading_p2sp_pipes_speed_unknown);
    return unmeasured + close_choked_pipes_in_vec(_pipes._downloading_p2sp_pipes_speed_known);
}

// Closed pipes are also taken off the survey's list, so close_by_mode neither counts them again
// nor includes them in the number of pipes it has left. The survey's speed sums stay as they were.
u32 pipe_closer::close_choked_pipes_in_vec(pipe_list& pipes) const {
    const auto close = [&](data_pipe_wrapper* pipe) { return close_if_choked(*pipe); };
    return static_cast<u32>(std::erase_if(pipes, close));
}

// A peer that still downloads may unchoke us in return for our data. A seed wants nothing of us.
bool pipe_closer::close_if_choked(data_pipe_wrapper& pipe) const {
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    if (pipe.has_left() || !resource.is_p2p_peer() || pipe.is_reserved() || _cycle.is_spared(pipe)) return false;

    // CDN nodes count as peers here, and need not know of choking.
    const auto info = query<IP2pPipeInfo>(*pipe.get_inner_pipe());
    // Only a seed that chokes us passes. A pipe without this interface, or one whose answers are
    // not S_OK, is kept.
    if (!info || info->IsRemoteChokedLocal() != S_OK || info->IsSeed() != S_OK) return false;

    // Starting from the present tick means that a query that writes nothing yields a choke time
    // near 0, and the pipe is kept.
    u32 choke_tick = tick_count();
    info->GetStatusBeginTickCount(&choke_tick);
    const u32 now = tick_count();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
    // it still gives 512.
    if (now - choke_tick < _max_choke_time) return false;

    LOG_DEBUG(_log, " close long time choke peer: ", resource.dump_res(), " choke time: ", now - choke_tick,
              " tick: ", now, " choke_tick: ", choke_tick, " close pipe pasv\xA3\xBF", is_passive(pipe));
    pipe.let_pipe_idle();
    return true;
}

u32 pipe_closer::close_by_mode() const {
    const pipe_list downloading_pipes_speed_known = merge_pipe_vectors();
    // Recovery takes precedence over congestion mode and uses the merged list whatever the
    // low-speed flag says. With neither mode set, the low-speed rule applies.
    if (_parameters._is_in_net_stat_recovery_mode)
        return close_pipe_for_recovering_net_stat(downloading_pipes_speed_known);

    const pipe_list& candidates = _parameters._is_to_close_low_speed_non_p2sp_pipes
                                      ? downloading_pipes_speed_known
                                      : _pipes._downloading_p2sp_pipes_speed_known;
    return _parameters._is_in_congestion_mode ? adapt_to_congestion_point(candidates)
                                              : close_low_speed_pipes_for_p2sp_task(candidates);
}

// The measured pipes of every kind, in value order.
pipe_list pipe_closer::merge_pipe_vectors() const {
    // Works on a copy, so the survey's own list keeps its contents and its order.
    pipe_list merged = _pipes._downloading_p2sp_pipes_speed_known;
    for (data_pipe_wrapper* pipe : _pipes._downloading_non_p2sp_pipes)
        if (is_measured(*pipe)) merged.push_back(pipe);
    LOG_DEBUG(_log, " merge p2sp pipe vector and non-p2sp pipe vector,",
              " _downloading_p2sp_pipes_speed_known.size(): ", _pipes._downloading_p2sp_pipes_speed_known.size(),
              " _downloading_non_p2sp_pipes.size(): ", _pipes._downloading_non_p2sp_pipes.size(),
              " _downloading_pipes_speed_known.size(): ", merged.size());
    // Departed pipes have to go before the sort, whose key reads the speed and the resource of
    // each pipe.
    drop_departed(merged);
    sort_by_value(merged);
    return merged;
}

u32 pipe_closer::close_pipe_for_recovering_net_stat(const pipe_list& pipes) const {
    LOG_SCOPE(_log, info, " enter close_pipe_for_recovering_net_stat", " exit close_pipe_for_recovering_net_stat");
    const u32 max_to_close = net_stat_recovery_allowance.of(_pipes._transfering_pipe_speed_sum);
    const u32 to_reserve = _cycle.tuning._net_stat_recovery_mode_reserve_pipe_num;

    std::size_t unreserved = pipes.size();
    u32 reserved = 0;
    // Walks back from the most valuable end. Pipes without a speed are passed over without filling
    // a place: of five pipes with the last one departed, a reserve of two leaves the first two
    // open to closing.
    while (unreserved > 0 && reserved < to_reserve)
        if (has_speed(*pipes[--unreserved])) ++reserved;

    u32 speed_closed = 0;
    u32 pipe_closed = 0;
    for (data_pipe_wrapper* pipe : std::span(pipes).first(unreserved)) {
        if (!has_speed(*pipe)) continue;
        const u32 speed = pipe->get_pipe_speed();
        // The pipe that would reach the limit is not closed, so the total stays strictly below it:
        // with 60 closed of 100, a pipe of 40 ends the loop. An allowance of 0 closes nothing.
        if (u64{speed_closed} + speed >= max_to_close) break;

        LOG_DEBUG(_log, " let idle pipes for recover net stat:");
        LOG_DEBUG(_log, " pipe: ", pipe->pipe_brief(), " speed: ", speed,
                  " recent_max_speed: ", pipe->get_recent_max_speed(), " let idle...");
        if (is_passive(*pipe)) LOG_DEBUG(_log, " close pasv resource: ", pipe->pipe_brief());
        if (!stays_open(*pipe)) pipe->let_pipe_idle();
        ++pipe_closed;
        speed_closed += speed;
    }
    LOG_DEBUG(_log, " speed_total_closed: ", speed_closed, " max_to_close: ", max_to_close,
              " pipe_closed: ", pipe_closed, " reserved_pipe_num: ", reserved,
              " _net_stat_recovery_mode_reserve_pipe_num: ", to_reserve,
              " _downloading_pipes_speed_known: ", pipes.size());
    return pipe_closed;
}

u32 pipe_closer::adapt_to_congestion_point(const pipe_list& pipes) const {
    LOG_INFO(_log, " enter adapt_to_congestion_point");
    // The allowance is a share of the speed of all tasks together, not of this one: 1000 allows
    // 200.
    const u32 max_to_close = congestion_allowance.of(_cycle.status.speeds._global_phase_avg_speed);

    u32 speed_closed = 0;
    u32 pipe_closed = 0;
    for (data_pipe_wrapper* pipe : outside_congestion_reserve(pipes)) {
        // Tested before the pipe's speed is added, so the last pipe may overshoot: with 190 closed
        // of 200, a pipe of 50 still goes and makes 240.
        if (speed_closed >= max_to_close) break;
        // Reserved and spared pipes are skipped here without using up the allowance, whereas the
        // recovery mode counts a spared pipe as closed.
        if (!has_speed(*pipe) || pipe->is_reserved() || _cycle.is_spared(*pipe)) continue;

        LOG_DEBUG(_log, " let idle pipes for congestion detected:");
        LOG_DEBUG(_log, " pipe: ", pipe->pipe_brief(), " phase_avg_speed: ", pipe->get_phase_avg_speed(),
                  " phaes_max_speed: ", pipe->get_phase_max_speed(), " is pasv:", is_passive(*pipe), " let idle...");
        add_speed(speed_closed, pipe->get_phase_avg_speed());
        pipe->let_pipe_idle();
        ++pipe_closed;
    }
    LOG_DEBUG(_log, " exit adapt_to_congestion_point,pipe_closed: ", pipe_closed, " speed_closed: ", speed_closed,
              " max_to_close: ", max_to_close);
    return pipe_closed;
}

// Reserves the best pipes until they alone could carry the present speed, and has them and the task measured afresh.
// No sum reaches an unknown speed, so then all pipes are reserved.
std::span<data_pipe_wrapper* const> pipe_closer::outside_congestion_reserve(const pipe_list& pipes) const {
    const u32 to_reserve = _parameters._to_reserve_pipe_num;
    // The larger demand wins. With a present speed of 500 and phase maxima that sum to 1000, the
    // reserve must be able to carry 800.
    const u32 speed_to_reserve = std::max(_cycle.status.speeds._global_phase_avg_speed,
                                          share_of(_pipes._phase_max_speed_sum, congestion_reserve_percent));
    std::size_t unreserved = pipes.size();
    u32 reserved = 0;
    u32 speed_reserved = 0;
    // Both the number and the speed must be met before the walk stops. Two fast pipes may cover
    // the speed, yet the walk goes on until _to_reserve_pipe_num pipes with a speed are held or
    // the list runs out.
    while (unreserved > 0 && (reserved < to_reserve || speed_reserved < speed_to_reserve)) {
        data_pipe_wrapper& pipe = *pipes[--unreserved];
        if (has_speed(pipe)) {
            add_speed(speed_reserved, pipe.get_phase_max_speed());
            ++reserved;
        }
        // Must follow the reading of the phase maximum above, which it discards. Pipes outside the
        // reserve keep their phase figures, as the caller still needs them to add up what it
        // closes.
        pipe.reset_phase_speed();
    }
    _cycle.task.speed_meter.reset_avg();

    LOG_INFO(_log, " to_reserve_pipe_num: ", to_reserve, " reserved_pipe_num: ", reserved,
             " min_reserve_phase_max_speed: ", speed_to_reserve,
             " reserved_pipe_phase_max_speed_sum: ", speed_reserved);
    return std::span(pipes).first(unreserved);
}

u32 pipe_closer::close_low_speed_pipes_for_p2sp_task(const pipe_list& pipes) const {
    LOG_SCOPE(_log, info, " enter close_low_speed_pipes_for_p2sp_task", " exit close_low_speed_pipes_for_p2sp_task");
    // Without a fastest speed there is nothing to compare the others with.
    if (_pipes._fastest_pipe_speed == 0) return 0;

    const u32 max_to_close = low_speed_allowance.of(_pipes._transfering_pipe_speed_sum);
    LOG_DEBUG(_log, " _fastest_pipe_speed: ", _pipes._fastest_pipe_speed, " all_known_speed_pipe: ", pipes.size(),
              " max_to_close: ", max_to_close);

    u32 speed_closed = 0;
    // Counts the whole list, including pipes that the loop will skip. With 12 pipes and 10 to
    // reserve, at most two are closed.
    u32 left = count_of(pipes);
    for (data_pipe_wrapper* pipe : pipes) {
        if (speed_closed >= max_to_close || left <= _parameters._to_reserve_pipe_num) break;
        LOG_DEBUG(_log, " checking if to close pipe: ", pipe->pipe_brief());
        if (!has_speed(*pipe) || pipe->is_reserved()) continue;
        // Stops at the first pipe that is not slow instead of skipping it, because those that
        // follow are worth at least as much by priority and recent speed.
        if (!is_slow(*pipe)) {
            LOG_DEBUG(_log, " speed is:", pipe->get_pipe_speed(),
                      " _fastest_pipe_speed is:", _pipes._fastest_pipe_speed, "stop checking break ...");
            break;
        }
        // The speed is added before the pipe goes idle, while it is still the figure the pipe was
        // judged by.
        add_speed(speed_closed, pipe->get_pipe_speed());
        if (!stays_open(*pipe)) let_slow_pipe_idle(*pipe);
        --left;
    }
    LOG_DEBUG(_log, " speed_total_closed: ", speed_closed, " to_reserve_pipe_num: ", _parameters._to_reserve_pipe_num,
              " left_pipe_num: ", left, " all_known_speed_pipe_num: ", pipes.size());
    return count_of(pipes) - left;
}

// Applies a plain cap on the number of non-P2SP pipes, whatever their speed; the value order only
// decides which go. It runs even when _is_to_close_pipe is false.
u32 pipe_closer::close_low_speed_pipes_for_other_task() {
    pipe_list& pipes = _pipes._downloading_non_p2sp_pipes;
    // Pipes that have already departed must not count towards the cap, or live ones would be
    // closed in their stead.
    drop_departed(pipes);
    const u32 max_count = dispatch_config::get_instance()._max_non_p2sp_pipes_count;
    if (count_of(pipes) < max_count) return 0;

    LOG_SCOPE(_log, info, " enter close_low_speed_pipes_for_other_task", " exit close_low_speed_pipes_for_other_task");
    sort_by_value(pipes);
    // Cannot wrap below zero after the check above. With a cap of 20 and 23 pipes the three least
    // valuable go, and exactly 20 gives a surplus of 0.
    const u32 surplus = count_of(pipes) - max_count;
    for (data_pipe_wrapper* pipe : std::span(pipes).first(surplus))
        if (!pipe->has_left()) let_slow_pipe_idle(*pipe);
    return surplus;
}

// Both beside the fastest pipe and by itself.
bool pipe_closer::is_slow(const data_pipe_wrapper& pipe) const {
    const u32 speed = pipe.get_pipe_speed();
    // A pipe at exactly a tenth of the fastest still counts as slow: beside 1000, a speed of 100
    // may be closed if it is not acceptable by itself, while 101 stays.
    return !exceeds_percent(speed, _pipes._fastest_pipe_speed, low_speed_percent) &&
           !_cycle.status.acceptable.is_pipe_speed_acceptable(speed, pipe.get_recent_max_speed());
}

// Such a pipe uses up the allowance all the same, so that no better pipe goes in its place.
bool pipe_closer::stays_open(const data_pipe_wrapper& pipe) const {
    // Being spared protects only pipes that are not passive; a passive one is let go even if its
    // resource is an acc CDN.
    return _cycle.is_spared(pipe) && !is_passive(pipe);
}

void pipe_closer::let_slow_pipe_idle(data_pipe_wrapper& pipe) const {
    // A passive pipe goes idle with its maximum speed left as it is; only the others have it
    // reset.
    if (is_passive(pipe)) {
        LOG_DEBUG(_log, " close pasv resource: ", pipe.pipe_brief());
        pipe.let_pipe_idle();
        return;
    }
    // When it is resumed it is judged by what it did lately, not by its best day.
    pipe.reset_max_speed();
    pipe.let_pipe_idle();
    LOG_DEBUG(_log, " pipe: ", pipe.pipe_brief(), " speed: ", pipe.get_pipe_speed(),
              " phase_avg_speed: ", pipe.get_phase_avg_speed(), " recent_max_speed: ", pipe.get_recent_max_speed(),
              " history_max_speed: ", pipe.get_max_speed(), " let idle...");
}

} // namespace

// The order matters: the choke limit is computed first, then long-choked pipes leave the lists,
// and only then does the mode's closer weigh what remains. The cap on non-P2SP pipes comes last
// and applies on every call.
u32 close_some_pipe(const connect_cycle& cycle, const dispatch_parameters& parameters, pipe_survey pipes) {
    pipe_closer closer(cycle, parameters, std::move(pipes));
    u32 closed = 0;
    if (parameters._is_to_close_pipe) {
        closer.calc_max_choke_time();
        closed += closer.close_long_time_choked_pipe();
        closed += closer.close_by_mode();
    }
    return closed + closer.close_low_speed_pipes_for_other_task();
}

} // namespace rangeherd
