#include "dispatcher/range_dispatch/p2p/density_order.h"

#include "platform/random.h"

namespace rangeherd {
namespace {

// std::shuffle differs between standard libraries.
void shuffle(std::vector<density_record>& records) {
    for (u32 left = count_of(records); left > 1; --left)
        std::swap(records[left - 1], records[platform::random_below(left)]);
}

} // namespace

void shuffle_and_sort(std::vector<density_record>& records) {
    shuffle(records);
    std::stable_sort(records.begin(), records.end(), density_weight_greater);
}

} // namespace rangeherd
