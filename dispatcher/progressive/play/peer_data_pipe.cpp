/*
 * Keeps a peer supplied with free bytes from its job's queue. `take_range` works out how much the
 * pipe lacks, claims that much in play order and only then passes it to the host, whose calls may
 * change the queue. Incoming data adjusts the expected length, which is both the least that
 * `take_range` aims for and the mark below which the dispatcher gives the pipe more. Taking ranges
 * needs a linked job.
 */
#include "dispatcher/progressive/play/peer_data_pipe.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/progressive/play/dispatch_job.h"
#include "dispatcher/progressive/play/range_iterators.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::peer_data_pipe_wrapper;

constexpr u64 allocate_unit = 4 * KiB;

// A piece that is only a little too long is taken whole, so that no crumb is left for another pipe.
range cut_to(const range& piece, u64 wanted) {
    // For 16 KiB wanted, a piece of 19 KiB is taken whole, while one of 21 KiB is cut to 16 KiB.
    return piece.length > wanted + allocate_unit ? range{piece.pos, wanted} : piece;
}

} // namespace

void peer_data_pipe::take_range() {
    LOG_DEBUG(log, " begin to take range");
    // An unknown speed counts as 0, which leaves the expected length to decide the share.
    const u64 speed = known_or(get_window_speed(), 0);
    const u32 seconds = job_of(*this).config().allocate_seconds;
    const u64 share = std::max<u64>(m_expected_length, seconds * speed);
    const u64 held = uncomplete_ranges().all_range_length();
    // Also guards the unsigned subtraction below. With 16 KiB expected, 100 KiB per second and 6
    // seconds, the share is 600 KiB, so a pipe that holds 200 KiB asks for 400 KiB.
    if (held >= share) {
        LOG_WARN(log, "allocate size <= 0! shouldn't happen");
        return;
    }

    const u64 size = round_up_to(share - held, allocate_unit);
    LOG_DEBUG(log, "speed:", speed, " allocate seconds:", seconds, " actual allocate:", size);
    const range_queue taken = claim_free_ranges(size);
    if (taken.empty()) {
        LOG_DEBUG(log, "peer do not get any range");
        return;
    }

    add_ranges(taken);
    _last_take_tick = _last_active_tick = tick_count();
    LOG_DEBUG(log, "peer get range_queue. ", "added length:", taken.all_range_length(),
              "current length:", uncomplete_ranges().all_range_length(),
              "current queue:", uncomplete_ranges().to_string());
}

// The expected length follows a rising speed at once, and a falling one step by step.
void peer_data_pipe::notify_recv_data(const range& /*data*/) {
    if (get_dispatch_job() == nullptr) return;
    // The first call with a job passes at once, later ones only after more than the interval, so
    // the falling steps do not depend on how small the received pieces are.
    if (m_last_expect_update_tick != 0 && elapsed_since(m_last_expect_update_tick) <= m_expect_update_interval) return;
    m_last_expect_update_tick = tick_count();

    const u64 speed = known_or(get_window_speed(), 0);
    const u32 step = job_of(*this).config().peer_expect_step;
    // The inner minimum stops the subtraction at 0 when the length is below one step.
    const u32 one_step_less = m_expected_length - std::min(m_expected_length, step);
    // With a step of 8 KiB and a length of 64 KiB, a speed of 100 KiB gives 104 KiB at once, but a
    // drop to 20 KiB gives 56 KiB first and reaches 24 KiB over later updates. The added 1 keeps
    // the length at one step or more even at speed 0.
    m_expected_length = std::max(saturate(round_up_to(speed + 1, step)), one_step_less);

    if (_saved_min_expected_len == 0) _saved_min_expected_len = get_min_expected_sum_length();
    LOG_DEBUG(log, " set expect to :", m_expected_length);
}

range_queue peer_data_pipe::takeable_ranges() const {
    LOG_TRACE(log, "pipe can download:", can_download_ranges().to_string());
    range_queue takeable = job_of(*this).queue().get_can_download_range();
    LOG_TRACE(log, "allow download:", takeable.to_string());
    // Narrows a copy of the window, so the queue itself is unchanged.
    takeable.intersect(can_download_ranges());
    LOG_DEBUG(log, "actual can download:", takeable.to_string());
    return takeable;
}

// Marks about `size` bytes of the queue as this pipe's. The host hears of them only afterwards.
range_queue peer_data_pipe::claim_free_ranges(u64 size) {
    dispatch_range_queue& queue = job_of(*this).queue();
    const range_queue takeable = takeable_ranges();
    range_queue current_queue;
    u64 current_all_length = 0;
    std::vector<range> pieces;

    for (sequential_range_iterator entry(queue); !entry.is_end() && current_all_length < size; ++entry) {
        LOG_TRACE(log, "current range:", entry->r.to_string());
        if (!entry->is_free()) continue;
        takeable.intersect_range_to(entry->r, pieces);
        if (pieces.empty()) LOG_TRACE(log, "peer not able to download");

        for (const range& piece : pieces) {
            if (current_all_length >= size) break;
            if (piece.empty()) {
                LOG_ERROR(log, "range queue same_to result zero length range!!!");
                continue;
            }
            const range taken = cut_to(piece, size - current_all_length);
            // The position moves on to the rest of the entry, where the next piece lies. If an
            // entry spans 0 to 100 and the pieces are 10 to 20 and 50 to 60, the first assignment
            // leaves it on 20 to 100.
            queue.assign_range_at(entry.position(), this, taken);
            current_queue.add_range(taken);
            current_all_length += taken.length;
        }
    }
    // Fails if two pieces overlapped, since the merged set would then be shorter than the sum.
    SKARNEL_ASSERT(current_queue.all_range_length() == current_all_length);
    return current_queue;
}

} // namespace rangeherd
