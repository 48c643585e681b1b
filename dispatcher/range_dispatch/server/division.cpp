/*
 * Works out which bytes of a block go to another pipe, from lengths, speeds and block borders
 * alone. One group of functions sizes a tail, by the speeds of two pipes or by a fixed share. The
 * other cuts a candidate piece out of the part that a pipe can serve and scores it, so that the
 * candidates of different blocks can be compared. No state is kept, and nothing is assigned here.
 */
#include "dispatcher/range_dispatch/server/division.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/range_queue.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

// length * own / (own + other), rounded down. The sum has up to 33 bits, so even the remainder is multiplied in halves.
u64 share_by_speed(u64 length, u32 own, u32 other) {
    // The sum must not be 0. With length 1000 and speeds 300 and 100, the quotient gives 600 and
    // the remainder of 200 gives 150, in all 750.
    const u64 sum = u64{own} + other;
    const u64 remainder = length % sum;
    const u64 half_product = remainder / 2 * own;
    return length / sum * own + half_product / sum * 2 + (half_product % sum * 2 + remainder % 2 * own) / sum;
}

range last_bytes(const range& r, u64 max_length) {
    return range::between(r.end() - std::min(r.length, max_length), r.end());
}

// Neither end lies on a block border, but one lies between them.
bool straddles_border(const range& r, u64 block_size) {
    return r.pos % block_size != 0 && r.end() % block_size != 0 && r.pos / block_size != r.end() / block_size;
}

// The head and the tail stop at a block border, where they can, so that they leave only one partial block.
range head_piece(const range& common, const piece_request& request) {
    const range head{common.pos, std::min(common.length, request.expect)};
    if (!straddles_border(head, request.block_size)) return head;
    // With blocks of 100, a head from 50 to 250 shrinks to 50 to 200. If that falls below the
    // minimum length, the unaligned head stays.
    const range aligned = range::between(head.pos, head.end() - head.end() % request.block_size);
    return aligned.length >= request.min_length ? aligned : head;
}

range tail_piece(const range& common, const piece_request& request) {
    const range tail = last_bytes(common, request.expect);
    if (!straddles_border(tail, request.block_size)) return tail;
    // Here the start moves up instead: 50 to 250 becomes 100 to 250.
    const range aligned = range::between((tail.pos / request.block_size + 1) * request.block_size, tail.end());
    return aligned.length >= request.min_length ? aligned : tail;
}

constexpr auto square = piece_score::square;

scored_piece score_in_blank(const range& block, const range& piece) {
    // In a block of 100, the first 40 bytes score 1600 + 1600 + 3600 - 10000 = -3200, and 40 from
    // the middle score -5000, as they leave two remnants. The whole block scores 10000.
    return {piece, square(piece.pos - block.pos) + square(piece.length) + square(piece.length) +
                       square(block.end() - piece.end()) - square(block.length)};
}

} // namespace

// The length must be at least twice `min_length`, or the bounds below would cross.
tail_share tail_for_newcomer(u64 length, const pipe_figures& holder, const pipe_figures& newcomer, u64 min_length) {
    if (!holder.is_measured() || !newcomer.is_measured()) return {length / 2, " for divide half"};

    // The holder goes on loading while the newcomer connects, so these bytes are not up for
    // sharing.
    const u64 head_start = bytes_in(newcomer.connect_time, holder.speed);
    if (head_start > length) return {min_length, " for connect time too long"};
    // When both speeds are 0, this check wins and the newcomer gets the minimum. Past the next
    // check, neither speed is 0, so the division is defined.
    if (newcomer.speed == 0) return {min_length, " for speed is zero"};
    if (holder.speed == 0) return {length - min_length, " for speed of other pipe is zero"};

    // Of 1000 bytes with a head start of 200, a newcomer at 300 gets 600 against a holder at 100.
    // Both then need 2 time units after the connection.
    const u64 share = share_by_speed(length - head_start, newcomer.speed, holder.speed);
    const u64 bounded = std::clamp(share, min_length, length - min_length);
    if (bounded == share) return {share, ""};
    return {bounded, " adjust for min divide len", share};
}

u64 tail_in_shares(u64 length, u64 share) {
    // The share must not be 0. A length of 1000 with shares of 200 gives 5 shares and a tail of
    // 400; a length of 300 counts as 2 shares, and the tail is capped at 150.
    const u64 share_count = std::max<u64>(length / share, 2);
    return std::min(share * (share_count / 2), length / 2);
}

bool yields_blank_piece(const range& block, const range& common, u64 min_length) {
    return common.length >= min_length || block.length < min_length;
}

bool yields_assigned_piece(const range& block, const range& common, u64 min_length) {
    return common.length >= min_length && is_divisible(common.end() - block.pos, min_length);
}

std::optional<scored_piece> divide_blank_range(const range& block, const range& can_download,
                                               const piece_request& request) {
    const auto subject = [&] {
        return concat("divide blank range: ", block.to_string(), " can_download_range: ", can_download.to_string());
    };
    const range common = range_intersect(block, can_download);
    if (!yields_blank_piece(block, common, request.min_length)) {
        LOG_DEBUG(log, subject(), " failure for inter range: ", common.to_string());
        return std::nullopt;
    }

    scored_piece best = score_in_blank(block, tail_piece(common, request));
    scored_piece other = score_in_blank(block, head_piece(common, request));
    // On equal scores the tail stays the choice.
    if (other.score > best.score) std::swap(best, other);
    LOG_DEBUG(log, subject(), " success, result: ", best.piece.to_string(), " score: ", best.score.to_string(),
              " other choice: ", other.piece.to_string(), " score: ", other.score.to_string());
    return best;
}

std::optional<scored_piece> divide_assigned_range(const range& block, const range& can_download,
                                                  const piece_request& request) {
    const range common = range_intersect(block, can_download);
    if (!yields_assigned_piece(block, common, request.min_length)) {
        LOG_DEBUG(log, "divide assigned range: ", block.to_string(), " failure for result range: ", common.to_string(),
                  " too small");
        return std::nullopt;
    }

    const u64 reach = common.end() - block.pos;
    // For a block from 0 to 1000 and a common part from 600 to 900, the reach is 900 and half of
    // it 450, but the piece cannot start before 600 and so has 300 bytes.
    const range piece = last_bytes(common, std::min(request.expect, reach / 2));
    // The two squares cannot exceed that of the block, so this score is never above 0, while a
    // blank block taken whole scores above it.
    const piece_score score = square(piece.pos - block.pos) + square(piece.length) - square(block.length);
    LOG_DEBUG(log, "divide assigned range: ", block.to_string(), " success,  result range: ", piece.to_string(),
              " score: ", score.to_string());
    return scored_piece{piece, score};
}

} // namespace rangeherd
