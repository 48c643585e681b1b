/*
 * Checks the decisions about a span that one pipe holds and another could take over or share.
 * judge_overlap decides whether both may load it, find_cut_point where the holder's part should
 * end, and weigh_cut whether such a cut pays off. The order of the resulting candidates is checked
 * last. The decisions take plain figures in a busy_span, so no engine or pipe is needed here.
 */
#include "dispatcher/range_dispatch/p2p/busy_span.h"

#include <gtest/gtest.h>

namespace rangeherd {
namespace {

constexpr u32 unknown = unknown_speed;
constexpr u64 min_cut = 32 * KiB;

TEST(busy_span, overlap_needs_a_clearly_faster_newcomer_or_a_doubtful_holder) {
    using enum overlap_reason;
    constexpr u32 top_speed = 100'000;
    // The holder's work is long if it takes more than half a second at its own speed: at 8000
    // bytes per second, 4001 bytes are long and 4000 are not. Long work asks for more than twice
    // the speed. Short work asks for more than ten times, and also for at least 80 % of the top
    // speed, which is 80,000 here.
    const struct {
        const char* name;
        u32 holder_speed;
        u64 holder_work;
        u32 newcomer_speed;
        bool is_late;
        overlap_reason expected;
    } cases[] = {
        {"unmeasured holder, newcomer at 80 % of the top", unknown, 9000, 80'000, false, holder_in_doubt},
        {"unmeasured holder, newcomer just below", unknown, 9000, 79'999, false, none},
        {"unmeasured holder that is late", unknown, 9000, 10, true, holder_in_doubt},
        {"both unmeasured", unknown, 9000, unknown, false, none},
        {"both unmeasured, holder late", unknown, 9000, unknown, true, holder_in_doubt},
        {"standing holder, any speed", 0, 9000, 1, false, holder_in_doubt},
        {"standing holder, unmeasured newcomer", 0, 9000, unknown, false, none},
        {"standing holder, unmeasured newcomer, late", 0, 9000, unknown, true, holder_in_doubt},
        {"both stand, even if the holder is late", 0, 9000, 0, true, none},
        {"long work, more than twice as fast", 8000, 4001, 16'001, false, twice_as_fast},
        {"long work, just twice as fast", 8000, 4001, 16'000, true, none},
        {"short work, more than ten times as fast", 8000, 4000, 80'001, false, ten_times_as_fast},
        {"short work, just ten times as fast", 8000, 4000, 80'000, false, none},
        {"short work, far faster but not near the top", 1000, 500, 79'999, false, none},
        {"unmeasured newcomer", 8000, 9000, unknown, false, none},
        {"unmeasured newcomer, holder late", 8000, 9000, unknown, true, holder_in_doubt},
    };
    for (const auto& c : cases) {
        // Lateness helps where a speed is missing, but not a measured newcomer that is merely
        // twice as fast, nor one that stands still.
        const busy_span span{.bounds = {0, min_cut},
                             .holder = {.recent_max_speed = c.holder_speed, .prepared_length = c.holder_work},
                             .newcomer = {.recent_max_speed = c.newcomer_speed},
                             .is_late = c.is_late,
                             .top_speed = top_speed};
        EXPECT_EQ(judge_overlap(span), c.expected) << c.name;
    }
}

// The speed is given to the resource and not to the pipe itself, so these contenders are judged by
// their resource. The 300 ms to connect later become the holder's head start.
contender at(u32 speed) { return {.resource_speed = speed, .connect_time = 300, .prepared_length = 1'000'000}; }

contender acc_cdn_at(u32 speed) { return {.resource_speed = speed, .is_acc_cdn = true}; }

contender half_top_with(u64 work) {
    // At 100,000 bytes per second, the given work divided by that speed is the time the holder
    // still needs; the cases place it just around one second.
    return {.recent_max_speed = 100'000, .prepared_length = work, .is_half_top = true};
}

TEST(busy_span, cut_point_follows_the_two_speeds) {
    // The start lies beyond 32 bits, so a position that was narrowed on the way would show up in
    // each case that has a cut.
    constexpr u64 start = 5'000'000'000;
    constexpr u64 no_cut = no_position;
    // The holder keeps its share by speed plus what it loads while the newcomer connects:
    // 1,000,000 * 100,000 / 400,000 = 250,000, and 300 ms at 100,000 add 30,000. The shortest tail
    // is 32 KiB, so 100 KiB are cut at 68 KiB; in 64 KiB the cut would fall exactly on the middle,
    // which is refused.
    const struct {
        const char* name;
        u64 length;
        contender holder;
        contender newcomer;
        u64 kept;
    } cases[] = {
        {"unmeasured holder is halved", 100'000, at(unknown), at(5000), 50'000},
        {"unmeasured newcomer takes half", 100'000, at(0), at(unknown), 50'000},
        {"but not of an accelerated CDN", 100'000, acc_cdn_at(5000), at(unknown), no_cut},
        {"standing holder loses all", 100'000, acc_cdn_at(0), at(1), 0},
        {"both stand: the shortest tail", 100 * KiB, acc_cdn_at(0), at(0), 68 * KiB},
        {"which must lie in the second half", 64 * KiB, at(0), at(0), no_cut},
        {"standing newcomer: the shortest tail", 100 * KiB, at(5000), at(0), 68 * KiB},
        {"but none of an accelerated CDN", 100 * KiB, acc_cdn_at(5000), at(0), no_cut},
        {"share of the speeds, and a head start", 1'000'000, at(100'000), at(300'000), 280'000},
        {"own speed goes before the resource's", 1'000'000, {100'000, 900'000}, at(300'000), 280'000},
        {"own speed of 0 yields to the resource's", 1'000'000, {0, 100'000}, at(300'000), 280'000},
        {"nothing wraps at 32 bits", 8'000'000, at(3'000'000'000), at(3'000'000'000), 904'000'000},
        {"nor at 64 bits", u64{1} << 33, at(1U << 31), at(1U << 31), (u64{1} << 32) + 644'245'094},
        {"strong holder that is nearly done", 1'000'000, half_top_with(99'999), at(300'000), no_cut},
        {"strong holder with a second to go", 1'000'000, half_top_with(100'000), at(300'000), 280'000},
    };
    for (const auto& c : cases) {
        // The result is not limited to the span: with 8,000,000 bytes, half is 4,000,000 and the
        // head start adds 900,000,000, far behind the end.
        const busy_span span{{start, c.length}, c.holder, c.newcomer, false, 0, min_cut};
        // The marker for no cut is not an offset, so it is compared as it is and not added to the
        // start.
        EXPECT_EQ(find_cut_point(span).pos, c.kept == no_cut ? no_position : start + c.kept) << c.name;
    }
}

TEST(busy_span, cut_must_save_more_time_than_it_costs) {
    enum verdict { unchecked, worth_it, refused };
    // A server is weighed by its connect time, because the cut costs it a new connection; with an
    // unknown time there is nothing to weigh.
    const auto server = [](u32 connect_time) {
        return contender{.recent_max_speed = 100'000, .connect_time = connect_time, .is_server = true};
    };
    // Savings are the difference of two times in whole seconds. The full 1,050,000 bytes take 10 s
    // at 100,000, and after giving up 770,000 the rest takes 2 s, which saves 8. Giving up 50,001
    // leaves 999,999 bytes or 9 s, while 50,000 leaves exactly 1,000,000 and still 10 s.
    const struct {
        const char* name;
        contender holder;
        u32 newcomer_speed;
        u64 taken;
        verdict expected;
    } cases[] = {
        {"server saves 8 s and reconnects in less", server(7999), 1, 770'000, worth_it},
        {"server saves 8 s and reconnects in as much", server(8000), 1, 770'000, refused},
        {"server of unknown connect time", server(unknown_time), 1, 1, unchecked},
        {"strong peer saves a whole second", half_top_with(0), 1, 50'001, worth_it},
        {"strong peer saves part of a second", half_top_with(0), 1, 50'000, refused},
        {"weak peer, slow newcomer", at(100'000), 159'999, 1, unchecked},
        {"weak peer, fast newcomer", at(100'000), 160'000, 1, refused},
        {"weak peer, unmeasured newcomer", at(100'000), unknown, 1, refused},
        {"standing holder", at(0), 200'000, 1, unchecked},
    };
    for (const auto& c : cases) {
        // With a top speed of 200,000, a newcomer counts as fast from 160,000 on, which is 80 %.
        const busy_span span{{0, 1'050'000}, c.holder, at(c.newcomer_speed), false, 200'000, min_cut};
        // An empty result means that the cut needs no check, which differs from a check that it
        // passed.
        const std::optional<cut_costs> costs = weigh_cut(span, c.taken);
        EXPECT_EQ(!costs ? unchecked : costs->is_worth_it() ? worth_it : refused, c.expected) << c.name;
    }
}

TEST(busy_span, cuts_come_first_then_overlaps_with_few_pipes) {
    constexpr auto cut = rest_block_candidate::cut;
    constexpr auto overlap = rest_block_candidate::overlap;
    // Each position is the expected place after sorting. The cut of 2 bytes beats the one of 1,
    // and the overlap of 10 bytes with one pipe beats 300 KiB with three, so the number of pipes
    // counts before the length.
    std::vector<rest_block_candidate> candidates{{{4, 300 * KiB}, overlap, 3},
                                                 {{3, 10}, overlap, 1},
                                                 {{2, 120 * KiB}, overlap, 1},
                                                 {{1, 1}, cut},
                                                 {{0, 2}, cut}};
    // The keys are calculated before the sort, as its comparison has no other preparation.
    for (rest_block_candidate& candidate : candidates) candidate.calc_order_key();
    std::sort(candidates.begin(), candidates.end(), rest_block_candidate_greater);
    for (std::size_t place = 0; place < candidates.size(); ++place) EXPECT_EQ(candidates[place].block.pos, place);
}

} // namespace
} // namespace rangeherd
