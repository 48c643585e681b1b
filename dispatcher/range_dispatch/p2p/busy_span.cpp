/*
 * Decides from speeds, connect times and lengths how an idle pipe may share a busy span. One
 * function judges whether it may join the holder, another finds where the tail could be cut off,
 * and a third weighs what that cut costs the holder. Candidates then get a single number to sort
 * by. Nothing is kept between calls.
 */
#include "dispatcher/range_dispatch/p2p/busy_span.h"

#include "dispatcher/range_dispatch/common/time_costs.h"

namespace rangeherd {
namespace {

constexpr u64 fast_percent_of_top = 80;
constexpr u32 peer_cut_cost = 500; // milliseconds

// With a top speed of 1000, 800 is fast and 799 is not. While no top speed is known to be above 0,
// no pipe is fast.
bool is_fast(u32 speed, u32 top_speed) { return top_speed > 0 && u64{speed} * 100 >= top_speed * fast_percent_of_top; }

// In whole seconds, so that a gain of less than a second seldom counts.
u64 coarse_time(u64 length, u32 speed) { return length / speed * ms_per_second; }

u64 middle_of(const range& r) { return r.pos + r.length / 2; }

// A newcomer that stands still gets the least that may be cut, and only out of the second half.
u64 shortest_tail(const busy_span& span) {
    // For a span from 0 to 100, a min_cut of 30 gives 70, which lies past the middle. A min_cut of
    // 50 gives 50, which does not, so nothing is cut.
    const u64 tail = span.bounds.end() - span.min_cut;
    return tail > middle_of(span.bounds) ? tail : no_position;
}

// The holder keeps its share of the two speeds, and what it fetches while the newcomer connects.
cut_point cut_by_speeds(const busy_span& span, u32 holder_speed, u32 newcomer_speed) {
    const u64 done_in = coarse_time(span.holder.prepared_length, holder_speed);
    // The time is in whole seconds, so this spares a half top holder whose prepared bytes last
    // less than one second.
    if (span.holder.is_half_top && done_in < ms_per_second) return {cut_case::by_speeds, no_position, done_in};

    // Example: 600 bytes, holder at 200 and newcomer at 100 give a share of 400. A connect time of
    // 500 ms adds 100, so the newcomer starts at 500; with 1500 ms it would start at 700, beyond
    // the span.
    const u64 share = share_of(span.bounds.length, holder_speed, u64{holder_speed} + newcomer_speed);
    return {cut_case::by_speeds, span.bounds.pos + share + bytes_in(span.newcomer.connect_time, holder_speed)};
}

} // namespace

overlap_reason judge_overlap(const busy_span& span) {
    const u32 holder_speed = span.holder.recent_max_speed;
    const u32 newcomer_speed = span.newcomer.recent_max_speed;
    const auto when = [](bool holds, overlap_reason reason) { return holds ? reason : overlap_reason::none; };

    if (holder_speed == 0)
        return when(is_known(newcomer_speed) ? newcomer_speed != 0 : span.is_late, overlap_reason::holder_in_doubt);
    if (!is_known(newcomer_speed)) return when(span.is_late, overlap_reason::holder_in_doubt);

    const bool fast = is_fast(newcomer_speed, span.top_speed);
    if (!is_known(holder_speed)) return when(fast || span.is_late, overlap_reason::holder_in_doubt);
    // A holder at 100 with 50 bytes left gives way only to a fast newcomer above 1000. With 51
    // left, anything above 200 will do.
    if (span.holder.prepared_length <= holder_speed / 2)
        return when(fast && newcomer_speed > u64{holder_speed} * 10, overlap_reason::ten_times_as_fast);
    return when(newcomer_speed > u64{holder_speed} * 2, overlap_reason::twice_as_fast);
}

cut_point find_cut_point(const busy_span& span) {
    const u32 holder_speed = span.holder.cut_speed();
    const u32 newcomer_speed = span.newcomer.cut_speed();

    // An accelerated CDN is not cut on a guess.
    const bool is_spared = span.holder.is_acc_cdn;
    if (!is_known(holder_speed) || !is_known(newcomer_speed))
        return {cut_case::unmeasured, is_spared ? no_position : middle_of(span.bounds)};
    // The cut lies at the very start, so the newcomer takes the whole span.
    if (holder_speed == 0 && newcomer_speed > 0) return {cut_case::holder_stands, span.bounds.pos};
    if (holder_speed == 0) return {cut_case::both_stand, shortest_tail(span)};
    if (newcomer_speed == 0) return {cut_case::newcomer_stands, is_spared ? no_position : shortest_tail(span)};
    // Both speeds are known and above 0 by now, which the division by the holder's speed relies
    // on.
    return cut_by_speeds(span, holder_speed, newcomer_speed);
}

std::optional<cut_costs> weigh_cut(const busy_span& span, u64 taken_length) {
    const contender& holder = span.holder;
    const u32 speed = holder.cut_speed();
    if (speed == 0 || !is_known(speed)) return std::nullopt;

    // A server is checked once its connect time is known, a peer only if it is half top or the
    // newcomer is fast. Other cuts go unchecked.
    const bool is_checked = holder.is_server ? is_known(holder.connect_time)
                                             : holder.is_half_top || is_fast(span.newcomer.cut_speed(), span.top_speed);
    if (!is_checked) return std::nullopt;

    // Example: a peer at 1000 loses 500 of 10000 bytes. The old cost is 10000, the new one 9000 +
    // 500, so the cut pays. For a server that connects in 1000 ms both are 10000, and it does not.
    const u32 connect_cost = holder.is_server ? holder.connect_time : peer_cut_cost;
    return cut_costs{coarse_time(span.bounds.length, speed),
                     coarse_time(span.bounds.length - taken_length, speed) + connect_cost};
}

void rest_block_candidate::calc_order_key() {
    // The kind sits above the low 32 bits, so it outweighs the length for blocks under 4 GiB. An
    // overlap with two pipes gets half the key it would have with one; a count of 0 must not be
    // divided by.
    order_key = (u64{kind} << 32) + block.length;
    if (kind == overlap && pipe_count != 0) order_key /= pipe_count;
}

} // namespace rangeherd
