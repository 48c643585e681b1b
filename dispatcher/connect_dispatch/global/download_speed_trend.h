#pragma once

#include "dispatcher/connect_dispatch/percent.h"

namespace rangeherd {

enum download_speed_trend : u32 {
    download_speed_trend_unkowned,
    download_speed_up,
    download_slow_down,
    download_in_stable_level,
};

// Compares the average speeds of two successive cycles. A change counts when it is large, or when it is neither a
// small share nor a small amount.
constexpr download_speed_trend speed_trend_between(u32 last_cycle, u32 this_cycle) {
    constexpr u32 large_change = 50 * KiB;
    constexpr u32 small_change = 15 * KiB;
    constexpr u32 small_change_percent = 15;

    if (!is_known(last_cycle) || !is_known(this_cycle) || last_cycle == 0) return download_speed_trend_unkowned;
    if (this_cycle == 0) return download_slow_down;

    const u64 change = std::max(last_cycle, this_cycle) - std::min(last_cycle, this_cycle);
    const bool is_small = change < small_change || !reaches_percent(change, last_cycle, small_change_percent);
    if (is_small && change < large_change) return download_in_stable_level;
    return this_cycle > last_cycle ? download_speed_up : download_slow_down;
}

} // namespace rangeherd
