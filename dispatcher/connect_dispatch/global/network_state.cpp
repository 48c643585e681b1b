/*
 * Turns single trouble levels into a verdict on the network. Levels are read from the host's
 * store, and those given to push() are packed into one integer as a sliding window, from which the
 * count, the weighted score and the verdict are computed afresh on each call.
 */
#include "dispatcher/connect_dispatch/global/network_state.h"

#include "dispatcher/core/services/setting.h"

namespace rangeherd {
namespace {

constexpr const char* section = "autonomous_lan";
constexpr const char* key = "network_condition";

constexpr u32 series_length = 10;
constexpr u32 bits_per_level = 2;
constexpr u32 level_mask = (1U << bits_per_level) - 1;
constexpr u32 series_mask = (1U << series_length * bits_per_level) - 1;

constexpr u32 congested_score = 30;
constexpr u32 terrible_score = 60;
constexpr u32 open_interval_per_bad_level = 500;

} // namespace

u32 get_network_condition() { return stat_data::get_int(section, key, net_stat_no_trouble); }

u32 take_network_condition() {
    const u32 level = get_network_condition();
    stat_data::set_int(section, key, net_stat_no_trouble);
    return level;
}

// An out-of-range level must be replaced before packing, or its high bits would spill into the
// older levels. The mask then drops the eleventh.
void net_stat_series::push(u32 level) {
    if (level > net_stat_worse) level = net_stat_no_trouble;
    _net_stat_bad_series_bit_map = (_net_stat_bad_series_bit_map << bits_per_level | level) & series_mask;
}

u32 net_stat_series::level_at(u32 age) const {
    return (_net_stat_bad_series_bit_map >> age * bits_per_level) & level_mask;
}

u32 net_stat_series::bad_count() const {
    u32 count = 0;
    for (u32 age = 0; age < series_length; ++age)
        if (level_at(age) != net_stat_no_trouble) ++count;
    return count;
}

// Weights run from 10 for the newest level to 1 for the oldest. Three newest levels of
// net_stat_worse score 2 * (10 + 9 + 8) = 54, which is congestion; a fourth adds 14 and makes 68,
// which is terrible.
u32 net_stat_series::bad_score() const {
    u32 score = 0;
    for (u32 age = 0; age < series_length; ++age) score += level_at(age) * (series_length - age);
    return score;
}

network_state net_stat_series::verdict() const {
    const u32 score = bad_score();
    return {.congestion_detected = score >= congested_score && score < terrible_score,
            .network_state_terrible = score >= terrible_score,
            .open_pipe_interval = bad_count() * open_interval_per_bad_level};
}

} // namespace rangeherd
