// Dumps and texts for the log. Nothing here takes part in a decision.
#include "dispatcher/core/task/down_speed_calculator.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

// The fields carry no labels, so a reader of the log knows them by their order alone.
std::string pipe_row(const data_pipe_wrapper& pipe) {
    const range_queue& work = pipe.uncomplete_ranges();
    return concat("ptr:[", &pipe, "#", pipe.is_keep_alive(), "#", pipe.get_res_id(), "#", pipe.get_connect_state(), "#",
                  pipe.get_connect_time(), "#", pipe.get_pipe_speed(), "#", pipe.is_support_range(), "#",
                  pipe.is_force_full_range(), "#", pipe.can_download_ranges().to_short_string(), "#",
                  work.to_short_string(), "#", work.all_range_length(), "#", pipe.get_min_expected_sum_length(), "#",
                  pipe.get_base_len(), "#", pipe.expected_pos(), "#", pipe.get_download_bytes(), "#",
                  pipe.get_transfer_elapsed(), "#", pipe.get_fail_count(), "]");
}

bool is_whole_file(const range_queue& held, u64 file_size) {
    // An open range from 0 counts as the whole file, as does one of the exact length. For a file
    // of 1000 bytes, 0 to 999 does not.
    return held.size() == 1 && held.front().pos == 0 && (held.front().is_open() || held.front().length == file_size);
}

std::string seed_summary(const pipe_list& pipes, u64 file_size) {
    struct {
        u32 count = 0;
        u64 speed = 0;
    } seeds, others;

    for (const data_pipe_wrapper* pipe : pipes) {
        // Server pipes are left out of both groups.
        if (!pipe->is_keep_alive()) continue;
        auto& group = is_whole_file(pipe->can_download_ranges(), file_size) ? seeds : others;
        ++group.count;
        // A peer of unknown speed is counted, but adds 0 to the sum.
        group.speed += known_or(pipe->get_pipe_speed(), 0);
    }
    return concat("seed_peer_count: ", seeds.count, " seed_peer_speed: ", seeds.speed,
                  " no_seed_peer_count: ", others.count, " no_seed_peer_speed: ", others.speed);
}

bool has_whole_block(const range_queue& ranges, u64 block_size, u64 file_size) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const range& r) {
        // The start is rounded up to a block border. With blocks of 100, a range from 30 to 200 is
        // tried at 100 and holds the block up to 200. If the first border does not fit, no later
        // one can.
        const u64 start = (r.pos + block_size - 1) / block_size * block_size;
        // The last block may be short: in a file of 250 bytes, 200 to 250 is a whole block.
        return start < r.end() && std::min(start + block_size, file_size) <= r.end();
    });
}

// Which sources could use what the task has, and which needed ranges no source holds.
void log_trade_prospects(const pipe_list& pipes, const cycle_ranges& task, u32 block_size) {
    range_queue have;
    // What the task has is taken as the file without its unfinished ranges.
    uncovered_in_range({0, task.file_size()}, task.uncomplete_ranges(), have);
    // A copy, because each source is subtracted from it in turn. What is left at the end is held
    // by no source.
    range_queue unowned = task.uncomplete_ranges();
    u32 source_count = 0;
    u32 taker_count = 0;

    for (const data_pipe_wrapper* pipe : pipes) {
        if (pipe->can_download_ranges().empty()) continue;
        ++source_count;
        unowned.subtract(pipe->can_download_ranges());
        range_queue give;
        // Here the subtraction goes the other way: what the task has and the source lacks.
        have.subtract_to(pipe->can_download_ranges(), give);
        // Scraps do not count. The source must lack at least one complete block that the task
        // could give it.
        if (has_whole_block(give, block_size, task.file_size()))
            ++taker_count;
        else
            LOG_INFO(log, "can't upload to pipe : ", pipe_and_res(pipe));
    }

    LOG_INFO(log, " can download ranges not null sum pipe count: ", source_count,
             " can upload to count: ", taker_count);
    for (const range& r : unowned) LOG_INFO(log, "range: ", r.to_string(), " no one ownerd");
}

} // namespace

void normal_dispatcher_imp2::log_task_state() const {
    LOG_DEBUG(log, "file size: ", _task.file_size(), " block_size: ", _block_size,
              " link_rank: ", _set_info.get_link_rank(), " permit_overlap_download: ", _permit_overlap_download,
              " is_prev_download: ", _set_info.get_is_prev_download());
    // Logged at error level although it reports no failure, so a threshold that drops the debug
    // lines around it still lets it through.
    LOG_ERROR(log, addressed{this}, "uncomplete ranges: ", _task.uncomplete_ranges().to_string());
    log_pipes_statistics();
    LOG_DEBUG(log, "priorty ranges: ", lines_of(_task.priority_ranges()));
    LOG_DEBUG(log, "error ranges: ", lines_of(_task.error_ranges()));
}

void normal_dispatcher_imp2::log_pipes_statistics() const {
    // The rows and the trade prospects walk the ranges of every pipe, so that work is done only
    // when the info level is on.
    const bool is_detailed = log.is_enabled(log_level::info);
    if (is_detailed)
        for (const data_pipe_wrapper* pipe : _all_pipes) LOG_INFO(log, addressed{this}, pipe_row(*pipe));
    // The summary goes out at error level too, whether or not the details are wanted.
    LOG_ERROR(log, seed_summary(_all_pipes, _task.file_size()), " down_speed: ", _speed_meter.get_speed());
    if (is_detailed) log_trade_prospects(_all_pipes, _task, _block_size);
}

std::string normal_dispatcher_imp2::p2p_list_sizes() const {
    return concat("need dispatch p2p pipes count: ", _need_dispatch_p2p_pipes.size(),
                  " not enough p2p pipes count: ", _not_enough_p2p_pipes.size());
}

// Wraps the output parameter of `to_string_lines`, so that the text can stand as an argument of a
// log call.
std::string normal_dispatcher_imp2::lines_of(const range_queue& ranges) {
    std::string text;
    ranges.to_string_lines(text);
    return text;
}

void normal_dispatcher_imp2::log_each(std::string_view label, const std::vector<range>& ranges) {
    // One check before the loop spares formatting every range when debug is off.
    if (!log.is_enabled(log_level::debug)) return;
    for (const range& r : ranges) LOG_DEBUG(log, label, r.to_string());
}

} // namespace rangeherd
