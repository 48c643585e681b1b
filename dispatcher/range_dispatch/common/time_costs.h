// How long a pipe would take to fetch something, in milliseconds.
#pragma once

#include "dispatcher/core/base/values.h"

namespace rangeherd {

class data_pipe_wrapper;

// No estimate can be made. Every real cost stays below it, however slow the pipe.
inline constexpr u32 unknown_cost = all_ones;

// The speed is taken at face value: only 0 gives no estimate.
constexpr u32 transfer_time(u64 length, u32 speed) {
    if (speed == 0) return unknown_cost;
    const u64 whole_seconds = saturate(length / speed);
    return saturate(whole_seconds * ms_per_second + length % speed * ms_per_second / speed);
}

constexpr u64 bytes_in(u32 milliseconds, u32 speed) { return u64{milliseconds} * speed / ms_per_second; }

// What a cost depends on. The strategies differ in whose speed and connect time they put here.
struct pipe_figures {
    u32 speed = unknown_speed;
    u32 connect_time = unknown_time;
    bool is_connected = false;
    bool is_keep_alive = false;
    u64 expected_pos = no_position;

    constexpr bool has_speed() const { return speed != 0 && is_known(speed); }
    constexpr bool is_measured() const { return is_known(speed) && is_known(connect_time); }

    // It can start at `pos` without a new connection.
    constexpr bool is_ready_for(u64 pos) const { return is_connected && (is_keep_alive || expected_pos == pos); }
};

pipe_figures figures_of(const data_pipe_wrapper& pipe, u32 speed, u32 connect_time);

// The transfer, after a new connection where one is needed.
constexpr u32 direct_cost(const range& r, const pipe_figures& pipe) {
    if (!pipe.has_speed()) return unknown_cost;
    const u32 transfer = transfer_time(r.length, pipe.speed);
    if (pipe.is_ready_for(r.pos)) return transfer;
    return is_known(pipe.connect_time) ? saturate(u64{transfer} + pipe.connect_time) : unknown_cost;
}

// The same, or the time to read on from where the pipe stands if that is shorter.
constexpr u32 least_cost(const range& r, const pipe_figures& pipe) {
    const u32 direct = direct_cost(r, pipe);
    if (!pipe.has_speed() || !pipe.is_connected || pipe.expected_pos >= r.pos) return direct;
    return std::min(direct, transfer_time(r.end() - pipe.expected_pos, pipe.speed));
}

// The costs below judge a pipe by the best pipe of its resource, so that a new one has a cost too.
u32 range_time_cost(const range& r, const data_pipe_wrapper& pipe);
u32 range_direct_time_cost(const range& r, const data_pipe_wrapper& pipe);
u32 len_time_cost(u64 length, const data_pipe_wrapper& pipe);

// The pipe's own connect time, or else its resource's average; at most a second for HTTP.
u32 estimate_connect_time(const data_pipe_wrapper& pipe);

// The unit in which the host's pipe asks for data. Never 0.
u32 base_len_of(const data_pipe_wrapper& pipe);

} // namespace rangeherd
