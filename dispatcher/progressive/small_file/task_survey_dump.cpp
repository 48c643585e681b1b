/*
 * Writes the survey's findings to the log while init() runs, and changes nothing in the task. The
 * needed ranges are printed once they are clipped, the figures of every pipe right after its speed
 * update, and the state of a pipe when the filter looks at it, so a pipe that has left shows up in
 * the figures only.
 */
#include "dispatcher/progressive/small_file/task_survey.h"

namespace rangeherd::small_file {
namespace {

std::string listed(const range_queue& ranges) {
    std::string text;
    for (const range& r : ranges) text += r.to_string() + " ";
    return text;
}

// Puts a # before each field, so 1 and 7 give "#1#7". The fold over + does not compile without at
// least one field.
template <class... Fields>
std::string hash_separated(const Fields&... fields) {
    return (concat("#", fields) + ...);
}

// A small file is often over before the speed window has filled, so the log gives this figure as well.
u64 kib_per_second(const data_pipe_wrapper* pipe) {
    // The bytes become whole KiB before the multiplication: 1,000,000 bytes in 500 ms give 976 KiB
    // and then 1952, and less than 1 KiB shows as 0. The test for zero keeps a pipe that has not
    // transferred yet from dividing by zero.
    const u32 elapsed = pipe->get_transfer_elapsed();
    return elapsed == 0 ? 0 : pipe->get_download_bytes() / KiB * ms_per_second / elapsed;
}

} // namespace

void task_survey::print_uncomplete_ranges() const {
    LOG_TRACE(log, _owner, "print_uncomplete_ranges() begin...");
    LOG_DEBUG(log, _owner, "uncomplete ranges:", listed(_uncomplete_ranges));
    LOG_TRACE(log, _owner, "print_uncomplete_ranges() end");
}

// The fields carry no names in the log, so their order is the only key to them.
void task_survey::print_pipe_figures(const data_pipe_wrapper* pipe) const {
    LOG_INFO(log, _owner, pipe,
             hash_separated(pipe->is_keep_alive(), pipe->get_res_id(), pipe->get_connect_state(),
                            pipe->get_connect_time(), res_speed(pipe), pipe->is_support_range(),
                            pipe->is_force_full_range(), pipe->can_download_ranges().to_short_string(),
                            pipe->uncomplete_ranges().to_short_string(), pipe->uncomplete_ranges().all_range_length(),
                            pipe->get_min_expected_sum_length(), pipe->get_base_len(), pipe->expected_pos(),
                            pipe->get_download_bytes(), pipe->get_transfer_elapsed(), kib_per_second(pipe),
                            pipe->get_fail_count(), pipe->get_connect_count()));
}

// Here "speed" is the maximum of the whole resource, and "speed_small_file" is the pipe's own.
void task_survey::print_pipe_state(const data_pipe_wrapper* pipe) const {
    LOG_DEBUG(log, _owner, "pipe_ptr:[", pipe, "] resource_id:[", pipe->get_res_id(), "] connect_stat:[",
              pipe->get_connect_state(), "] connect_time:[", pipe->get_connect_time(), "] speed:[", res_speed(pipe),
              "] speed_small_file:[", pipe->get_pipe_speed(), "] is_support_range:[", pipe->is_support_range(),
              " ] force_full_range:[", pipe->is_force_full_range(), "] can_download_ranges:[",
              pipe->can_download_ranges().to_short_string(), "] uncomplete_ranges:[",
              pipe->uncomplete_ranges().to_short_string(), "] min_expected_sum_length:[",
              pipe->get_min_expected_sum_length(), "] expected_pos:[", pipe->expected_pos(), "] downbytes: [",
              pipe->get_download_bytes(), "] fail_count: [", pipe->get_fail_count(), "]");
}

} // namespace rangeherd::small_file
