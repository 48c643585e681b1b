/*
 * Measures a pipe's held ranges against its minimum length and puts pipes in the order in which
 * they are served. The ordering test uses speed only when both speeds are known, so the sort keeps
 * known and unknown ones apart until a final merge. Pipes are looked up by the address of their
 * wrapper.
 */
#include "dispatcher/range_dispatch/p2p/cycle_pipe.h"

namespace rangeherd {
namespace {

constexpr std::size_t max_ranges_of_hungry_server = 3;

bool has_enough(const cycle_pipe& pipe, const range_queue& held) {
    const u64 total = held.all_range_length();
    if (!pipe->is_keep_alive()) return total != 0;
    // A server is hungry only with at most three ranges that sum to less than a quarter of the
    // minimum. Other keep-alive pipes need a third more than it: for 300 KiB the limits are 75 KiB
    // and 400 KiB.
    if (pipe.is_server()) return held.size() > max_ranges_of_hungry_server || total >= pipe.min_length / 4;
    return total >= u64{pipe.min_length} * 4 / 3;
}

bool has_known_speed(const cycle_pipe& pipe) { return is_known(pipe.rating.max_speed); }

u64 weighted_speed(const cycle_pipe& pipe) { return u64{pipe.rating.use_priority} * pipe.rating.max_speed; }

} // namespace

u64 calc_need_len(const cycle_pipe& pipe, const range_queue& held) {
    return has_enough(pipe, held) ? 0 : pipe.min_length;
}

bool need_dispatch_pipe_greater(const cycle_pipe& a, const cycle_pipe& b) {
    if (has_known_speed(a) && has_known_speed(b)) return weighted_speed(a) > weighted_speed(b);
    return a.rating.use_priority > b.rating.use_priority;
}

void sort_need_dispatch_pipes(cycle_pipe_list& pipes) {
    const auto first_unknown = std::stable_partition(pipes.begin(), pipes.end(), has_known_speed);
    std::stable_sort(pipes.begin(), first_unknown, need_dispatch_pipe_greater);
    std::stable_sort(first_unknown, pipes.end(), need_dispatch_pipe_greater);

    // Not std::merge, which may assume that the known ones are sorted by priority too.
    cycle_pipe_list merged;
    merged.reserve(pipes.size());
    auto unknown = first_unknown;
    // Known pipes of priority 1 at speed 100 and priority 3 at speed 10, with an unknown one of
    // priority 2, beat each other in a circle. Here the result is unknown, 1, 3. On a tie the
    // known one goes first.
    for (auto known = pipes.begin(); known != first_unknown; ++known) {
        while (unknown != pipes.end() && need_dispatch_pipe_greater(*unknown, *known)) merged.push_back(*unknown++);
        merged.push_back(*known);
    }
    merged.insert(merged.end(), unknown, pipes.end());
    pipes = std::move(merged);
}

cycle_pipe_list::iterator find_pipe(cycle_pipe_list& list, const data_pipe_wrapper* pipe) {
    return std::find_if(list.begin(), list.end(), [pipe](const cycle_pipe& listed) { return listed.wrapper == pipe; });
}

void remove_pipe_from_list(cycle_pipe_list& list, const data_pipe_wrapper* pipe) {
    const auto found = find_pipe(list, pipe);
    if (found != list.end()) list.erase(found);
}

} // namespace rangeherd
