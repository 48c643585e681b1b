/*
 * Checks range_set against a bitmap of 64 positions, on which each operation is a plain bit
 * operation. Both get the same random changes, and after each change their contents and their
 * answers about another random range must agree. A separate case covers the range with an open
 * end, which a bitmap cannot show.
 */
#include "host/objects/range_set.h"
#include "host/simulation/dice.h"

#include <bitset>
#include <gtest/gtest.h>

namespace rangeherd::host {
namespace {

constexpr u32 bits = 64;

std::bitset<bits> bits_of(range bytes) {
    std::bitset<bits> set;
    for (u64 pos = bytes.pos; pos < bytes.end(); ++pos) set.set(static_cast<std::size_t>(pos));
    return set;
}

// Gives the longest possible runs in ascending order: bits 3, 4 and 7 become {3, 2} and {7, 1}.
// Comparing with this also demands that range_set keeps its ranges sorted and joins those that
// touch.
std::vector<range> runs_of(const std::bitset<bits>& set) {
    std::vector<range> runs;
    for (u32 pos = 0; pos < bits; ++pos) {
        if (!set[pos]) continue;
        if (runs.empty() || runs.back().end() != pos) runs.push_back({pos, 0});
        ++runs.back().length;
    }
    return runs;
}

TEST(range_set, agrees_with_a_bitmap) {
    dice luck(1);
    // The furthest draw, 52 with length 12, ends at 64, so bits_of never sets a bit outside the
    // bitmap, which would throw. Braces fix the order of the two draws, and a length of 0 tests
    // empty ranges.
    const auto draw = [&luck] { return range{luck.between(0, bits - 12), luck.between(0, 12)}; };
    range_set set;
    std::bitset<bits> model;
    for (int round = 0; round < 3000; ++round) {
        const range changed = draw();
        if (luck.chance(0.5)) {
            set.add(changed);
            model |= bits_of(changed);
        } else {
            set.remove(changed);
            model &= ~bits_of(changed);
        }
        ASSERT_EQ(set.ranges(), runs_of(model));
        ASSERT_EQ(set.length(), model.count());

        const range asked = draw();
        const auto common = model & bits_of(asked);
        ASSERT_EQ(set.within(asked).ranges(), runs_of(common));
        ASSERT_EQ(set.common_with({asked}).ranges(), runs_of(common));
        ASSERT_EQ(set.overlaps(asked), common.any());
        // An empty range is contained in any set, as both sides are then without bits, but it
        // overlaps none.
        ASSERT_EQ(set.contains(asked), common == bits_of(asked));
    }
}

// The module knows a file of unknown size by the length of its last range.
TEST(range_set, open_end_keeps_its_marker_when_cut) {
    range_set set{range{}};
    set.remove({10, 20});
    EXPECT_EQ(set.ranges(), (std::vector<range>{{0, 10}, {30, length_to_end}}));
    EXPECT_EQ(set.to_string(), "0-10 30-end");
}

} // namespace
} // namespace rangeherd::host
