/*
 * Checks the arithmetic that splits a range between pipes by calling it with plain numbers,
 * without an engine or a task. The first tests work out how long a tail a newcomer takes from a
 * holder, by speed and connect time or in whole shares. The next run tables through check, which
 * compares the chosen piece and its score as one text. The last holds scores to their order at
 * lengths up to a tebibyte.
 */
#include "dispatcher/range_dispatch/server/division.h"
#include "tests/support/notation.h"

#include <gtest/gtest.h>

namespace rangeherd::test {
namespace {

constexpr u64 min_length = 32 * KiB;
constexpr u64 TiB = u64{1} << 40;

TEST(division, newcomer_takes_the_tail_that_lets_both_finish_together) {
    // In the first row the holder fetches 200000 during the newcomer's 2000 ms of connecting, and
    // equal speeds halve the other 800000. Neither side is left with less than min_length, and an
    // unknown figure gives half.
    const struct {
        const char* name;
        u64 length;
        pipe_figures holder, newcomer;
        u64 tail;
    } cases[] = {
        {"equals", 1'000'000, {100'000, 0}, {100'000, 2000}, 400'000},
        {"three times as fast", 1'000'000, {100'000, 0}, {300'000, 0}, 750'000},
        {"connects too late", 1'000'000, {100'000, 0}, {100'000, 20'000}, min_length},
        {"newcomer at rest", 1'000'000, {0, 0}, {0, 0}, min_length},
        {"holder at rest", 1'000'000, {0, 0}, {100, 0}, 1'000'000 - min_length},
        {"far slower", 1'000'000, {100'000, 0}, {1, 0}, min_length},
        {"far faster", 1'000'000, {1, 0}, {100'000, 0}, 1'000'000 - min_length},
        {"speed unknown", 1'000'000, {100'000, 0}, {unknown_speed, 0}, 500'000},
        {"holder's connect time unknown", 1'000'000, {1, unknown_time}, {100'000, 0}, 500'000},
        {"product beyond 64 bits", TiB, {100'000'000, 0}, {300'000'000, 0}, TiB / 4 * 3},
        {"remainder's product too", 7'999'999'999, {4'000'000'000, 0}, {4'000'000'000, 0}, 3'999'999'999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tail_for_newcomer(c.length, c.holder, c.newcomer, min_length).length, c.tail) << c.name;
}

TEST(division, pipes_of_one_server_take_whole_shares_and_at_most_half) {
    EXPECT_EQ(tail_in_shares(4000, 1000), 2000U);
    // Half of 5900 is 2950, which is cut to two whole shares; half of 1500 is less than one share
    // and is taken as it is.
    EXPECT_EQ(tail_in_shares(5900, 1000), 2000U);
    EXPECT_EQ(tail_in_shares(1500, 1000), 750U);
}

struct piece_case {
    const char *block, *can_download;
    u64 expect;
    const char* piece_and_score;
};

template <class Divide>
void check(Divide divide, std::initializer_list<piece_case> cases) {
    for (const piece_case& c : cases) {
        const auto best = divide(one_range(c.block), one_range(c.can_download), piece_request{c.expect, 30, 100});
        EXPECT_EQ(best ? text_of(best->piece) + " " + best->score.to_string() : "none", c.piece_and_score) << c.block;
    }
}

TEST(division, peer_takes_the_head_or_tail_that_splinters_a_blank_block_least) {
    // The score is the square of what is left, plus twice that of the piece, minus that of the
    // block: 640000 + 80000 - 1000000 = -280000. A piece under 30 is refused unless the block
    // itself is shorter.
    check(divide_blank_range, {
                                  {"0-1000", "0-4000", 200, "800-1000 -280000"},
                                  {"0-1000", "0-4000", 1000, "0-1000 1000000"},
                                  {"0-1000", "0-600", 200, "0-200 -280000"},
                                  {"0-1000", "970-1000", 200, "970-1000 -57300"},
                                  {"0-1000", "971-1000", 200, "none"},
                                  {"0-29", "20-1000", 200, "20-29 -279"},
                                  {"50-1000", "0-600", 200, "50-200 -217500"},   // stops at a block border
                                  {"80-1000", "0-600", 50, "80-130 -84500"},     // unless too little is left
                                  {"0-950", "500-1000", 200, "800-950 -217500"}, // starts at one
                              });
}

TEST(division, peer_takes_at_most_half_of_a_busy_block) {
    // Here the piece's square counts once, and what lies behind the piece is left out: 300-600
    // scores 90000 + 90000 - 1000000 = -820000.
    check(divide_assigned_range, {
                                     {"0-1000", "0-1000", 800, "500-1000 -500000"},
                                     {"0-1000", "0-1000", 200, "800-1000 -320000"},
                                     {"0-1000", "0-600", 800, "300-600 -820000"},
                                     {"0-60", "0-1000", 800, "30-60 -1800"},
                                     {"0-59", "0-1000", 800, "none"},
                                     {"0-1000", "971-1000", 800, "none"},
                                 });
}

TEST(division, scores_keep_their_order_on_huge_blocks) {
    const auto score = [](u64 length, u64 expect) {
        return divide_blank_range({0, length}, {}, {expect, min_length, 1})->score;
    };
    // A block taken whole scores the square of its length, here 2^80, which does not fit in 64
    // bits.
    EXPECT_TRUE(score(TiB, TiB) > score(TiB - 1, TiB));
    EXPECT_TRUE(score(3'100'000'000, TiB) > score(MiB, TiB));
    EXPECT_TRUE(score(TiB, TiB / 4) < score(MiB, KiB));
    // The difference is 1 - 2n with n = 2^40; a double would lose the final 1.
    EXPECT_EQ((piece_score::square(TiB - 1) - piece_score::square(TiB)).to_string(), "-2199023255551");
}

} // namespace
} // namespace rangeherd::test
