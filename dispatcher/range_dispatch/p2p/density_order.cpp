#include "dispatcher/range_dispatch/p2p/density_order.h"

#include "platform/random.h"

#include <numeric>

namespace rangeherd {
namespace {

// std::shuffle differs between standard libraries.
void shuffle(std::vector<density_record>& records) {
    for (u32 left = count_of(records); left > 1; --left)
        std::swap(records[left - 1], records[platform::random_below(left)]);
}

// A stable counting sort, since every cycle orders all the blocks. The begun ones are only gathered at the front,
// and their number is answered.
u32 sort_by_rarity(std::vector<density_record>& records) {
    u32 max_count = 0;
    for (const density_record& record : records) max_count = std::max(max_count, record.count);
    const auto group_of = [=](const density_record& record) {
        return record.weight != 0 ? 0 : 1 + max_count - record.count;
    };

    std::vector<u32> next_place(max_count + 2);
    for (const density_record& record : records) ++next_place[group_of(record)];
    const u32 begun = next_place.front();
    std::exclusive_scan(next_place.begin(), next_place.end(), next_place.begin(), 0U);
    for (const density_record& record : std::vector(records)) records[next_place[group_of(record)]++] = record;
    return begun;
}

} // namespace

void shuffle_and_sort(std::vector<density_record>& records) {
    shuffle(records);
    const std::span begun(records.data(), sort_by_rarity(records));
    std::stable_sort(begun.begin(), begun.end(),
                     [](const auto& a, const auto& b) { return density_weight_greater(a, b); });
}

} // namespace rangeherd
