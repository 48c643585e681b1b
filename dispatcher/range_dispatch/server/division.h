// The arithmetic of dividing a block between pipes.
#pragma once

#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/server/piece_score.h"

#include <optional>

namespace rangeherd {

constexpr bool is_divisible(u64 length, u64 min_length) { return length / 2 >= min_length; }

struct tail_share {
    u64 length;
    std::string_view cause;             // for the log
    std::optional<u64> before_bounds{}; // likewise: what the speeds alone gave, where that was too short or too long
};

// The tail of a divisible block that lets the holder and the newcomer finish together.
tail_share tail_for_newcomer(u64 length, const pipe_figures& holder, const pipe_figures& newcomer, u64 min_length);

// Pipes of one server are alike, so the tail is a whole number of shares, and at most half of the block.
u64 tail_in_shares(u64 length, u64 share);

// What a p2p pipe asks for.
struct piece_request {
    u64 expect;     // the most that it takes
    u64 min_length; // the least that is worth cutting off
    u64 block_size;
};

// A piece scores higher the longer it is and the less it splinters its block. Any blank block taken whole beats any
// piece of a busy one.
struct scored_piece {
    range piece;
    piece_score score;
};

// Whether a block yields a piece of its common part with what a pipe can download: a blank block a part that is worth
// cutting off, or any part when the block itself is shorter than that; a block that server pipes hold a tail of which
// they keep at least as much.
bool yields_blank_piece(const range& block, const range& common, u64 min_length);
bool yields_assigned_piece(const range& block, const range& common, u64 min_length);

// `can_download` overlaps the block. The piece is the head or the tail of their common part.
std::optional<scored_piece> divide_blank_range(const range& block, const range& can_download,
                                               const piece_request& request);

// The same for a block that server pipes hold: only a tail, and they keep at least half of what lies before its end.
std::optional<scored_piece> divide_assigned_range(const range& block, const range& can_download,
                                                  const piece_request& request);

} // namespace rangeherd
