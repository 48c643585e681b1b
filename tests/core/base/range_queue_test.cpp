#include "dispatcher/core/base/range_queue.h"
#include "tests/support/notation.h"

#include <bitset>
#include <gtest/gtest.h>
#include <random>

namespace rangeherd::test {
namespace {

constexpr u32 universe = 96;
using bitmap = std::bitset<universe>;

bitmap bits_of(const range& r) {
    bitmap bits;
    for (u64 pos = r.pos; pos < r.end(); ++pos) bits.set(static_cast<std::size_t>(pos));
    return bits;
}

// The one form that a set may have: sorted, with no empty and no touching ranges.
range_queue queue_of(const bitmap& bits) {
    range_queue result;
    for (u32 pos = 0; pos < universe; ++pos) {
        if (!bits[pos]) continue;
        if (pos == 0 || !bits[pos - 1]) result.ranges().push_back({pos, 0});
        ++result.ranges().back().length;
    }
    return result;
}

struct dice {
    std::minstd_rand generator;

    u32 below(u32 bound) { return static_cast<u32>(generator()) % bound; }
    range any_range() {
        const u32 pos = below(universe);
        return {pos, 1 + below(std::min(universe - pos, 14U))};
    }
    bitmap any_bits() {
        bitmap bits;
        for (u32 left = below(9); left > 0; --left) bits |= bits_of(any_range());
        return bits;
    }
};

void expect_set(const range_queue& actual, const bitmap& expected, const char* operation) {
    EXPECT_EQ(text_of(actual), text_of(queue_of(expected))) << operation;
}

void check_queries(const bitmap& a, const bitmap& b, const range& r) {
    const range_queue first = queue_of(a);
    const range_queue second = queue_of(b);
    const bitmap in_r = bits_of(r);
    EXPECT_EQ(first.is_overlap(second), (a & b).any());
    EXPECT_EQ(first.is_overlap(r), (a & in_r).any());
    EXPECT_EQ(first.is_include(second), (a & b) == b);
    EXPECT_EQ(first.is_include(r), (a & in_r) == in_r);
    EXPECT_EQ(first.all_range_length(), a.count());

    range piece{0, 0};
    const range_queue inside_r = queue_of(a & in_r);
    EXPECT_EQ(first.first_intersection(r, piece), !inside_r.empty());
    EXPECT_EQ(piece, inside_r.empty() ? range({0, 0}) : inside_r.front());

    bitmap long_parts_of_b;
    const u32 min_len = static_cast<u32>(r.length);
    for (const range& run : second) {
        if (run.length >= min_len) long_parts_of_b |= bits_of(run);
    }
    range_queue long_parts = second;
    first.intersect_long_to(second, min_len, long_parts);
    expect_set(long_parts, a & long_parts_of_b, "intersect_long_to");

    range_queue outside = second;
    range_queue inside = second;
    first.split_to(second, outside, inside);
    expect_set(outside, a & ~b, "split_to, outside");
    expect_set(inside, a & b, "split_to, inside");
    uncovered_in_range(r, first, outside);
    expect_set(outside, in_r & ~a, "uncovered_in_range");
    ranges_subtract(first.ranges(), r, outside.ranges());
    expect_set(outside, a & ~in_r, "ranges_subtract");
}

TEST(range_queue, agrees_with_a_bitmap) {
    for (u32 seed = 1; seed <= 30 && !HasFailure(); ++seed) {
        SCOPED_TRACE(seed);
        dice roll{std::minstd_rand(seed)};
        range_queue set;
        bitmap bits;
        for (int step = 0; step < 150 && !HasFailure(); ++step) {
            const bitmap other = roll.any_bits();
            const range r = roll.any_range();
            check_queries(bits, other, r);
            switch (roll.below(9)) {
            case 0: set.add_range(r), bits |= bits_of(r); break;
            case 1: set.remove_range(r), bits &= ~bits_of(r); break;
            case 2: set.add_queue(queue_of(other)), bits |= other; break;
            case 3: set.remove_queue(queue_of(other)), bits &= ~other; break;
            case 4: set.union_with(queue_of(other)), bits |= other; break;
            case 5: set.subtract(queue_of(other)), bits &= ~other; break;
            case 6: set.intersect(queue_of(~other)), bits &= ~other; break;
            case 7: set.intersect_range(r), bits &= bits_of(r); break;
            default: set.clip_to(r.end()), bits &= bits_of({0, r.end()});
            }
            expect_set(set, bits, "after the step");
        }
    }
}

TEST(range_queue, an_open_end_stays_open) {
    range_queue set;
    set.add_range({100, length_to_end});
    EXPECT_EQ(set.front(), range::between(100, length_to_end));
    set.remove_range({200, 50});
    set.shift(10);
    EXPECT_EQ(text_of(set), "110-210 260-end");
    set.remove_range({150, length_to_end});
    EXPECT_EQ(text_of(set), "110-150");

    range open{5, length_to_end};
    open.advance(10);
    EXPECT_EQ(open, range({15, length_to_end}));
    EXPECT_EQ(text_of(range_intersect(open, {20, length_to_end})), "20-end");
}

TEST(range_queue, only_a_vector_and_normalize_tidy_their_input) {
    const std::vector<range> untidy = ranges("30-40 0-10 20-20 10-15 5-7");
    EXPECT_EQ(text_of(range_queue(untidy)), "0-15 20-20 30-40");

    range_queue set;
    from_range_array(to_range_array(untidy), set);
    EXPECT_EQ(set.ranges(), untidy);
    set.normalize();
    EXPECT_EQ(text_of(set), "0-15 30-40");
}

TEST(range_queue, picks_ranges_by_length) {
    const range_queue set = queue("0-10 20-50 60-90 95-100");
    EXPECT_EQ(text_of(set.longest()), "20-50");
    EXPECT_EQ(text_of(set.shortest()), "95-100");
    EXPECT_EQ(text_of(set.envelope()), "0-100");

    range_queue long_parts;
    queue("5-97").intersect_long_to(set, 11, long_parts);
    EXPECT_EQ(text_of(long_parts), "20-50 60-90");

    range longest;
    EXPECT_TRUE(set.is_include_longest(queue("1-3 30-40 61-71"), longest));
    EXPECT_EQ(text_of(longest), "30-40");
    EXPECT_TRUE(set.is_include_or_reach(one_range("96-end"), 100));
    EXPECT_FALSE(set.is_include_or_reach(one_range("96-end"), 101));

    EXPECT_EQ(range_queue().longest(), range({0, 0}));
    EXPECT_EQ(range_queue().shortest(), range{});
}

TEST(range_queue, has_three_text_forms) {
    const range_queue set = queue("0-10 20-25");
    std::string lines = "old";
    set.to_string_lines(lines);
    EXPECT_EQ(lines, "(1)[0, 10, 10)\r\n(2)[20, 5, 25)");
    EXPECT_EQ(set.to_string(), "(1)[0, 10, 10) (2)[20, 5, 25) ");
    EXPECT_EQ(queue("0-10 20-end").to_short_string(), "[0,10],[20,18446744073709551615]");
}

} // namespace
} // namespace rangeherd::test
