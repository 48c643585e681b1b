/*
 * Divides a link's capacity among competing demands, and finds how soon a number of bytes could
 * arrive from supplies that come and go.
 */
#include "host/simulation/speed_bounds.h"

#include "host/simulation/world.h"

#include <algorithm>
#include <numeric>

namespace rangeherd::host {

std::vector<u64> share_fairly(u64 capacity, const std::vector<u64>& demands) {
    if (std::accumulate(demands.begin(), demands.end(), u64{0}) <= capacity) return demands;

    std::vector<std::size_t> smallest_first(demands.size());
    std::iota(smallest_first.begin(), smallest_first.end(), 0);
    // Smallest first, so that what a small demand leaves over is known before the larger ones are
    // served.
    std::stable_sort(smallest_first.begin(), smallest_first.end(),
                     [&](std::size_t a, std::size_t b) { return demands[a] < demands[b]; });

    std::vector<u64> shares(demands.size());
    std::size_t waiting = demands.size();
    for (const std::size_t index : smallest_first) {
        // With a capacity of 100 and demands of 10, 80 and 50, the first gets 10. The 50 then gets
        // half of the remaining 90, which is 45, and the 80 gets the last 45.
        shares[index] = std::min(demands[index], capacity / waiting--);
        capacity -= shares[index];
    }
    return shares;
}

std::optional<double> earliest_finish(u64 bytes, const std::vector<supply>& supplies, std::optional<u64> link) {
    std::map<u64, i64> speed_changes;
    for (const supply& each : supplies) {
        // Without this, a supply that ends before it begins would drive the sum below zero.
        if (each.until_ms <= each.from_ms) continue;
        speed_changes[each.from_ms] += static_cast<i64>(each.speed);
        speed_changes[each.until_ms] -= static_cast<i64>(each.speed);
    }

    auto left = static_cast<double>(bytes);
    u64 since = 0;
    i64 on_offer = 0;
    for (const auto& [moment, change] : speed_changes) {
        const auto speed = static_cast<double>(std::min(static_cast<u64>(on_offer), link.value_or(never)));
        // Covers the stretch that ends at this moment, at the speed set by earlier changes. Take
        // 1000 bytes, 100 a second from 0 to 5 seconds and 300 more from 2 onward: 200 are in at 2
        // seconds, and the other 800 at 400 a second finish at 4.
        const double moved = speed * to_seconds(moment - since);
        if (moved >= left) return to_seconds(since) + left / speed;
        left -= moved;
        since = moment;
        on_offer += change;
    }
    // After the last change nothing is on offer, so the remaining bytes cannot arrive.
    return std::nullopt;
}

} // namespace rangeherd::host
