/*
 * Fills the tuning from a table and derives limits from it by plain arithmetic. Each table row
 * ties a key of the statistics store to a field through a member pointer, so defaults() and
 * load_stat_data() are one loop each over the same rows. One of the two must run before anything
 * else, because the other methods divide, compare and cap with the loaded fields.
 * update_server_open_once_limit() then refreshes a single field, and the remaining methods only
 * read.
 */
#include "dispatcher/connect_dispatch/task/connect_tuning.h"

#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/core/task/task_faces.h"

namespace rangeherd {

namespace {

// The default and the bounds are in the unit of the key. The bounds apply to a stored value only.
struct tuning_row {
    // The scale turns the unit of the key into that of the field, for instance 180 seconds into
    // 180,000 ms.
    string_ref key;
    u32 fallback, min, max;
    u32 connect_tuning::*field;
    u32 scale = 1;

    // Scales after clamping, because the bounds are in the unit of the key. A stored 2000 with a
    // maximum of 1000 KiB becomes 1000 * 1024 bytes.
    u32 read(string_ref section) const { return stat_data::get_int_clamped(section, key, fallback, min, max) * scale; }
};

using tuning = connect_tuning;

// Every field of connect_tuning has a row here, and a new field without one would stay 0. Since
// one key feeds both bandwidth borders, a stored 800 sets both to 800 KiB and leaves the middle
// tier empty, while 3000 gives 1000 and 3000 KiB.
constexpr tuning_row tuning_table[] = {
    {"max_new_server_open_once_limit", 3, 1, 100, &tuning::_new_server_open_once_limit},
    // One stored value feeds both borders.
    {"bandwidth_division_small_middle", 300, 100, 1000, &tuning::_bandwidth_division_small_middle, KiB},
    {"bandwidth_division_small_middle", 1000, 100, 5000, &tuning::_bandwidth_division_middle_large, KiB},
    {"max_open_once_limit_large_bandwidth", 15, 5, 500, &tuning::_max_open_once_limit_large_bandwidth},
    {"max_open_once_limit_middle_bandwidth", 10, 5, 50, &tuning::_max_open_once_limit_middle_bandwidth},
    {"max_open_once_limit_small_bandwidth", 5, 5, 50, &tuning::_max_open_once_limit_small_bandwidth},
    {"default_open_pipe_count_on_task_start", 10, 5, 500, &tuning::_default_open_pipe_count_on_task_start},
    {"new_pipe_count_base_inc_delta_fast", 8, 5, 20, &tuning::_new_pipe_count_base_inc_delta_fast},
    {"new_pipe_count_base_inc_delta_slow", 8, 5, 20, &tuning::_new_pipe_count_base_inc_delta_slow},
    {"new_pipe_count_base_dec_delta_fast", 5, 5, 20, &tuning::_new_pipe_count_base_dec_delta_fast},
    {"new_pipe_count_base_dec_delta_slow", 3, 5, 20, &tuning::_new_pipe_count_base_dec_delta_slow},
    {"normal_pipe_reopen_interval", 180, 10, 60, &tuning::_normal_pipe_reopen_interval, ms_per_second},
    {"max_normal_pipe_reopen_interval", 300, 10, 300, &tuning::_max_normal_pipe_reopen_interval, ms_per_second},
    {"not_support_range_pipe_reopen_interval", 300, 10, 600, &tuning::_not_support_range_pipe_reopen_interval,
     ms_per_second},
    {"max_fail_times_score", 2000, 500, 10000, &tuning::_max_fail_times_score},
    {"very_fast_down_speed", 2 * MiB, MiB, 1000 * MiB, &tuning::_very_fast_down_speed},
    {"max_reserved_pipe_count_base", 15, 5, 100, &tuning::_max_reserved_pipe_count_base},
    {"accept_lowest_speed_lower_bound", 2048, 1024, 10240, &tuning::_accept_lowest_speed_lower_bound},
    {"accept_lowest_speed_upper_bound", 10240, 1024, 20480, &tuning::_accept_lowest_speed_upper_bound},
    {"strong_link_percent", 20, 0, 50, &tuning::_strong_link_percent},
    {"dead_link_percent", 80, 50, 100, &tuning::_dead_link_percent},
    {"max_open_once_on_server", 5, 1, 100, &tuning::_max_open_once_on_server},
    {"net_stat_recovery_mode_reserve_pipe_num", 1, 1, 10, &tuning::_net_stat_recovery_mode_reserve_pipe_num},
};

// Read again in every cycle, within narrower bounds.
constexpr tuning_row server_open_once_row{"max_new_server_open_once_limit", 3, 1, 10,
                                          &tuning::_new_server_open_once_limit};

// A rest that grows with each time the pipe was brought back.
struct growing_rest {
    u32 first;
    u32 step;

    // The product is taken in 64 bits and saturated, so a high reopen count ends at the longest
    // rest instead of wrapping round to a short one.
    u32 after(u32 reopen_count, u32 longest) const {
        return std::min(saturate(first + u64{step} * reopen_count), longest);
    }
};

constexpr u32 normal_rest_step = 30'000;
// In milliseconds. A wide line retries at once but backs off faster: after three reopenings it
// rests 60 s, against 40 s on a middle line and 50 s on a small one.
constexpr growing_rest large_bandwidth_recovery{0, 20'000};
constexpr growing_rest middle_bandwidth_recovery{10'000, 10'000};
constexpr growing_rest small_bandwidth_recovery{20'000, 10'000};

constexpr u32 acceptable_percent_of_task_speed = 3;

// How many fifths of a host's pipes a server has earned.
u32 fifths_earned(const server_standing& server) {
    // A server without a known speed gets its full share, as there is nothing to hold against it
    // yet. At 60 against a fastest 100 it earns four fifths. Below 30 percent the absolute speed
    // decides between two and one.
    if (!is_known(server.speed) || reaches_percent(server.speed, server.fastest_res_speed, 70)) return 5;
    if (reaches_percent(server.speed, server.fastest_res_speed, 50)) return 4;
    if (reaches_percent(server.speed, server.fastest_res_speed, 30)) return 3;
    return server.speed >= server.accept_lowest_speed ? 2 : 1;
}

constexpr u32 short_choke_time = 60'000;
constexpr u32 middle_choke_time = 120'000;
constexpr u32 long_choke_time = 180'000;

// Expects poor_below to be no higher than good_from. A figure between them, poor_below included,
// gets the middle time.
u32 choke_time_by(u32 figure, u32 poor_below, u32 good_from) {
    if (figure >= good_from) return short_choke_time;
    return figure < poor_below ? long_choke_time : middle_choke_time;
}

} // namespace

// Takes the fallbacks without touching the store or the bounds, so a default may lie outside the
// range that a stored value is held to.
connect_tuning connect_tuning::defaults() {
    connect_tuning values;
    for (const tuning_row& row : tuning_table) values.*row.field = row.fallback * row.scale;
    return values;
}

void connect_tuning::load_stat_data(string_ref section) {
    for (const tuning_row& row : tuning_table) this->*row.field = row.read(section);
}

// Reads the base value afresh each time, so the factors do not pile up over the cycles. The dead
// border is tested first because it is the higher one by its bounds. With a base of 3 and borders
// of 20 and 80, rank 10 gives 3, rank 50 gives 6 and rank 85 gives 9. Without a rank the base
// stands.
void connect_tuning::update_server_open_once_limit(string_ref section, u8 link_rank) {
    _new_server_open_once_limit = server_open_once_row.read(section);
    if (link_rank == no_link_rank) return;
    if (link_rank >= _dead_link_percent)
        _new_server_open_once_limit *= 3;
    else if (link_rank >= _strong_link_percent)
        _new_server_open_once_limit *= 2;
}

u32 connect_tuning::get_open_once_limit(u32 speed_limit) const {
    return by_tier(speed_limit, _max_open_once_limit_small_bandwidth, _max_open_once_limit_middle_bandwidth,
                   _max_open_once_limit_large_bandwidth);
}

// A small line uses the slow rise and the fast fall, a large one the fast rise and the slow fall.
// With the defaults small and middle lines behave alike, at 8 up and 5 down.
pipe_count_deltas connect_tuning::get_new_pipe_count_deltas(u32 speed_limit) const {
    return by_tier<pipe_count_deltas>(speed_limit,
                                      {_new_pipe_count_base_inc_delta_slow, _new_pipe_count_base_dec_delta_fast},
                                      {_new_pipe_count_base_inc_delta_fast, _new_pipe_count_base_dec_delta_fast},
                                      {_new_pipe_count_base_inc_delta_fast, _new_pipe_count_base_dec_delta_slow});
}

// Asks of a pipe 3 percent of the task's speed, held between the two bounds: at 200,000 bytes per
// second that is 6,000, and 12,000 for the recent maximum. While the speed is unknown the lower
// bound is used as it is. When the bounds are crossed, the upper one wins.
acceptable_speeds connect_tuning::calc_accept_lowest_speed(u32 task_speed) const {
    u32 lowest = _accept_lowest_speed_lower_bound;
    if (is_known(task_speed)) {
        // The stored bounds may be crossed, which std::clamp does not allow.
        lowest = std::max(lowest, share_of(task_speed, acceptable_percent_of_task_speed));
        lowest = std::min(lowest, _accept_lowest_speed_upper_bound);
    }
    return {lowest, 2 * lowest};
}

u32 connect_tuning::get_fail_limit(u32 resource_count, u32 max_retry_times) const {
    // Also keeps the division below from dividing by 0. With a score of 2000, 100 resources leave
    // 20 failures each, and beyond 2000 resources the quotient is 0 and is raised to 1.
    if (resource_count == 0) return max_retry_times;
    return std::min(max_retry_times, std::max(1U, _max_fail_times_score / resource_count));
}

// With the defaults this gives 180 s, 210 s, 240 s and so on, until the cap of 300 s is reached at
// the fourth reopening.
u32 connect_tuning::reopen_interval(u32 reopen_count) const {
    const growing_rest rest{_normal_pipe_reopen_interval, normal_rest_step};
    return rest.after(reopen_count, _max_normal_pipe_reopen_interval);
}

u32 connect_tuning::reopen_interval_in_recover_mode(u32 reopen_count, u32 available_bandwidth) const {
    const growing_rest rest =
        by_tier(available_bandwidth, small_bandwidth_recovery, middle_bandwidth_recovery, large_bandwidth_recovery);
    return rest.after(reopen_count, _max_normal_pipe_reopen_interval);
}

// Example: 10 pipes per host and a server at 60 percent of the fastest earn 8. The small band cuts
// that to 2, the middle band to 5, and the large band leaves 8. The floors of 1 and 2 make up for
// the rounding down.
u32 connect_tuning::max_pipes_on_server(u32 max_pipe_on_same_host, const server_standing& server,
                                        u32 speed_limit) const {
    const u64 earned = u64{max_pipe_on_same_host} * fifths_earned(server) / 5;

    // Unlike the tiers, a limit on a border belongs to the band below.
    if (speed_limit <= _bandwidth_division_small_middle) return std::max(saturate(earned / 3), 1U);
    if (speed_limit <= _bandwidth_division_middle_large) return std::max(saturate(earned * 2 / 3), 2U);
    return saturate(earned);
}

// Counts whole mebibytes, so a file just under 512 MiB still gets 5. An unknown size, passed as 0,
// gets 5 as well.
u32 min_reserve_pipe_count(u64 file_size) {
    const u64 mebibytes = file_size / MiB;
    if (mebibytes >= 2048) return 8;
    if (mebibytes >= 1024) return 7;
    return mebibytes >= 512 ? 6 : 5;
}

bool is_too_small_to_judge(u32 local_bandwidth) { return local_bandwidth / KiB <= 20; }

// The first test also protects the percentage below: past it the line has at least 21 KiB/s, so
// the divisor cannot be 0. A line of 200 KiB/s with a task at 120 is at 60 percent and allows 120
// s. On a line of 400, a task at 300 allows 120 s too.
u32 max_choke_time(u32 task_speed, u32 local_bandwidth) {
    if (!is_known(task_speed) || is_too_small_to_judge(local_bandwidth)) return long_choke_time;

    // On a wide line the speed is judged in KiB/s, on a narrow one as a percentage of the line.
    constexpr u32 wide_line_above = 250;
    const u32 speed = task_speed / KiB;
    const u32 bandwidth = local_bandwidth / KiB;
    if (bandwidth > wide_line_above) return choke_time_by(speed, 250, 500);
    return choke_time_by(percentage(speed, bandwidth), 50, 80);
}

} // namespace rangeherd
