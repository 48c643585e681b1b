// Which pipe relieves a slow one, and which repairs an error block.
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/progressive/play/dispatch_job.h"
#include "dispatcher/progressive/play/general_dispatcher.h"
#include "dispatcher/progressive/play/range_iterators.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatch_job;

constexpr u64 soon_seconds = 6;

// So shortly after a take, a holder yields only to a pipe that is clearly better.
constexpr u32 grace_ms = 5000;
constexpr u64 clear_lead = 2;

u64 work_of(const data_pipe_wrapper& pipe) { return pipe.uncomplete_ranges().all_range_length(); }

u64 score_with(const data_pipe_wrapper& pipe, u64 more_work) {
    return finish_score(pipe.get_avg_speed(), pipe.get_window_speed(), work_of(pipe) + more_work);
}

bool finishes_soon(const data_pipe_wrapper& pipe) {
    const u32 speed = known_or(pipe.get_window_speed(), 0);
    return speed != 0 && work_of(pipe) / speed < soon_seconds;
}

// When it last had work, it delivered nothing for the length of its speed window. Not the silence that
// silence_meter measures, which waits 30 seconds for any answer.
bool stood_still(const data_pipe_wrapper& pipe) { return pipe.get_pipe_speed() == 0; }

bool is_at_standstill(const data_pipe_wrapper& pipe) {
    return stood_still(pipe) && pipe.is_speed_known() && !pipe.is_uncomplete_ranges_empty();
}

// The walks below call the host, which may erase any entry. So they go by position and look each entry up anew.
template <class Predicate>
std::vector<u64> starts_in_play_order(dispatch_range_queue& queue, Predicate is_wanted) {
    std::vector<u64> starts;
    for (sequential_range_iterator entry(queue); !entry.is_end(); ++entry) {
        if (is_wanted(*entry)) starts.push_back(entry->r.pos);
    }
    return starts;
}

bool any_entry(const range_entry& /*entry*/) { return true; }
bool awaits_repair(const range_entry& entry) { return entry.is_error && entry.pipe == nullptr; }
bool is_stuck(const range_entry& entry) { return entry.pipe != nullptr && is_at_standstill(*entry.pipe); }

} // namespace

void dispatch_job::readjust() {
    adjust_config();
    check_range_state();
    do_error_dispatch();
    relieve_pipes_at_standstill();
}

// Looks only at the unbroken run of held entries at the play position: those are what the player waits for.
void dispatch_job::check_range_state() {
    LOG_SCOPE(log, debug, "-------------------check range state-------------------->",
              "<-------------------check range state--------------------");
    for (const u64 start : starts_in_play_order(m_queue, any_entry)) {
        range_entry* entry = m_queue.entry_at(start);
        if (entry == nullptr) continue;
        if (entry->pipe == nullptr) return;
        if (entry->pipe->is_uncomplete_ranges_empty()) {
            entry->pipe->leave_job_queue();
            return;
        }
        if (entry->is_error) continue;

        // The old holder keeps the range too, and whichever of the two is first delivers it.
        if (data_pipe_wrapper* relief = find_relief_for(*entry)) hand_over(*entry, *relief);
    }
}

data_pipe_wrapper* dispatch_job::find_relief_for(const range_entry& entry) const {
    const data_pipe_wrapper& holder = *entry.pipe;
    LOG_DEBUG(log, "range:", entry.r.to_string(), " ", holder.dump_pipe());
    if (finishes_soon(holder)) {
        LOG_DEBUG(log, "state well");
        return nullptr;
    }

    data_pipe_wrapper* better = find_better_pipe(entry);
    if (better == nullptr || better == &holder) {
        LOG_DEBUG(log, "better choice not found");
        return nullptr;
    }
    LOG_DEBUG(log, "find choice:", better->dump_pipe());

    const bool is_in_grace = elapsed_since(holder.get_last_take_tick()) <= grace_ms;
    if (is_in_grace && score_with(*better, entry.r.length) <= clear_lead * score_with(holder, 0)) {
        LOG_DEBUG(log, "not better");
        return nullptr;
    }
    LOG_DEBUG(log, "better");
    return better;
}

void dispatch_job::do_error_dispatch() {
    LOG_SCOPE(log, debug, "------------------do error dispatch------------------->",
              "<------------------do error dispatch-------------------");
    for (const u64 start : starts_in_play_order(m_queue, awaits_repair)) {
        range_entry* entry = m_queue.entry_at(start);
        if (entry == nullptr) continue;

        data_pipe_wrapper* corrector = find_better_pipe(*entry);
        if (corrector == nullptr) corrector = find_any_pipe(*entry);
        if (corrector == nullptr) continue;

        LOG_DEBUG(log, "assign error block:", range_to_fetch(*entry).to_string(), " -->", corrector);
        hand_over(*entry, *corrector);
    }
}

// The steps before move no error entry and move nothing to a plain server, and nobody is sure to close a pipe at a
// standstill. It would keep such an entry, and hold the window there, for ever.
void dispatch_job::relieve_pipes_at_standstill() {
    for (const u64 start : starts_in_play_order(m_queue, is_stuck)) {
        range_entry* entry = m_queue.entry_at(start);
        if (entry == nullptr || !is_stuck(*entry)) continue;
        if (data_pipe_wrapper* relief = find_any_pipe(*entry)) {
            hand_over(*entry, *relief);
        } else {
            // No pipe has all of it. Freed, it goes piece by piece to the pipes that have the pieces.
            entry->pipe->leave_job_queue();
        }
    }
}

// The first of the candidates with the best score, which must be above 0.
data_pipe_wrapper* dispatch_job::find_better_pipe(const range_entry& entry) const {
    const u64 length = range_to_fetch(entry).length;
    data_pipe_wrapper* best = nullptr;
    u64 best_score = 0;
    for (data_pipe_wrapper* pipe : m_dispatcher->candidate_pipes()) {
        const bool is_usable = pipe->get_res_wrapper()->is_peer() || pipe->can_download();
        if (!is_usable || !can_serve(*pipe, entry)) continue;

        const u64 score = score_with(*pipe, pipe == entry.pipe ? 0 : length);
        if (score > best_score) {
            best = pipe;
            best_score = score;
        }
    }
    return best;
}

// A task of servers alone has no candidates, and a pipe that has fetched nothing yet has no score.
data_pipe_wrapper* dispatch_job::find_any_pipe(const range_entry& entry) const {
    // The pipes of a stalled server come back without work after each time-out, and would pass the entry round. In a
    // task that has had no data for a minute, so would those whose connect or handshake has not ended, and they come
    // after all others. Ends: the pipes of an origin that accepts and never answers take the bad block in turn, each
    // until the engine's time-out fails it, while the connected peer that has the block never gets it; and so does a
    // server that hangs or stalls with the one range a player waits for
    // (tests/host/stalls/bad-block-taken-in-turn-by-unanswered-connects.json,
    // tests/host/stalls/hanging-server-pipes-take-the-range-in-turn.json).
    const bool is_starved = m_dispatcher->is_task_starved();
    const auto rank = [is_starved](const data_pipe_wrapper& pipe) {
        if (is_starved && !pipe.is_connected()) return 2U;
        return stood_still(pipe) ? 1U : 0U;
    };

    data_pipe_wrapper* last_resort = nullptr;
    u32 last_resort_rank = 0;
    for (data_pipe_wrapper* pipe : m_dispatcher->pipes()) {
        const bool can_take_more = pipe->is_keep_alive() || pipe->is_uncomplete_ranges_empty();
        if (!can_take_more || is_at_standstill(*pipe) || !pipe->can_download() || !can_serve(*pipe, entry)) continue;

        const u32 its_rank = rank(*pipe);
        if (its_rank == 0) return pipe;
        if (last_resort == nullptr || its_rank < last_resort_rank) {
            last_resort = pipe;
            last_resort_rank = its_rank;
        }
    }
    return last_resort;
}

bool dispatch_job::can_serve(const data_pipe_wrapper& pipe, const range_entry& entry) const {
    const range wanted = range_to_fetch(entry);
    return pipe.get_dispatch_job() == this && pipe.can_download_ranges().is_include(wanted) &&
           (!entry.is_error || m_dispatcher->can_correct(pipe, wanted));
}

// An error is repaired by the block, and the last block of a file may be short. A block size of 1 is the default
// of a host that has named none.
range dispatch_job::range_to_fetch(const range_entry& entry) const {
    const u32 block_size = m_dispatcher->block_size();
    if (!entry.is_error || block_size == 1) return entry.r;
    const u64 block_start = round_down_to(entry.r.pos, block_size);
    return range::between(block_start, std::min(block_start + block_size, m_bound.end()));
}

// The entry may be gone afterwards.
void dispatch_job::hand_over(range_entry& entry, data_pipe_wrapper& pipe) const {
    entry.pipe = &pipe;
    pipe.add_ranges(range_queue(range_to_fetch(entry)));
}

} // namespace rangeherd
