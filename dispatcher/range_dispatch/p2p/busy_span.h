// Whether a pipe without work may join busy blocks (overlap) or take their tail away (cut). Plain arithmetic.
#pragma once

#include "dispatcher/core/base/values.h"

#include <optional>

namespace rangeherd {

// The pipe that leads a span, or the one that wants a part of it.
struct contender {
    u32 recent_max_speed = unknown_speed;
    u32 resource_speed = unknown_speed;
    u32 connect_time = unknown_time;
    u64 prepared_length = 0;
    bool is_half_top = false; // has downloaded at least half as much as the task's best pipe
    bool is_server = false;
    bool is_acc_cdn = false;

    // A pipe that has shown nothing itself is judged by its resource.
    constexpr u32 cut_speed() const {
        return recent_max_speed != 0 && is_known(recent_max_speed) ? recent_max_speed : resource_speed;
    }
};

// One busy block, or two in a row with the same leader.
struct busy_span {
    range bounds{0, 0};
    contender holder{};
    contender newcomer{};
    bool is_late = false; // the newcomer is half top, and none of those on the block is
    u32 top_speed = 0;    // the highest recent max speed among the task's pipes
    u64 min_cut = 0;      // a span up to this length is overlapped, a longer one is cut
};

enum class overlap_reason {
    none,
    twice_as_fast,     // than a holder that has more than half a second to go
    ten_times_as_fast, // than a holder that is nearly done
    holder_in_doubt,   // it is unmeasured or stands still, or has delivered little
};

overlap_reason judge_overlap(const busy_span& span);

// The numbers appear in the log.
enum class cut_case { holder_stands = 1, both_stand = 2, newcomer_stands = 3, unmeasured = 4, by_speeds = 5 };

struct cut_point {
    cut_case reason;
    u64 pos = no_position;               // where the newcomer would start; may lie beyond the span
    std::optional<u64> holder_done_in{}; // set when the holder is spared because it is about to finish
};

cut_point find_cut_point(const busy_span& span);

// The holder's time for the span without the cut and with it, in milliseconds.
struct cut_costs {
    u64 old_cost;
    u64 new_cost;

    constexpr bool is_worth_it() const { return old_cost > new_cost; }
};

// Nothing when the cut goes ahead unchecked.
std::optional<cut_costs> weigh_cut(const busy_span& span, u64 taken_length);

// A part of a busy span that a pipe may have.
struct rest_block_candidate {
    enum kind_type : u32 { overlap = 1, cut = 2 };

    range block;
    kind_type kind;
    u32 pipe_count = 0; // for an overlap, the pipes that are there already
    u64 order_key = 0;

    void calc_order_key();
};

// Cuts before overlaps, the longest first; among overlaps, those with the fewest pipes first.
inline bool rest_block_candidate_greater(const rest_block_candidate& a, const rest_block_candidate& b) {
    return a.order_key > b.order_key;
}

} // namespace rangeherd
