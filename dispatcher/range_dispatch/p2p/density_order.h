// The order in which the needed blocks are handed out.
#pragma once

#include "dispatcher/range_dispatch/common/density_calculator.h"

namespace rangeherd {

// Begun blocks first, the more complete the sooner, so that they can be checked and shared. Then the rarest.
constexpr bool density_weight_greater(const density_record& a, const density_record& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.count > b.count;
}

// Equal blocks come in random order, so that the members of a swarm do not all ask for the same one.
void shuffle_and_sort(std::vector<density_record>& records);

} // namespace rangeherd
