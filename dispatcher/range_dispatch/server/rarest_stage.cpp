// Peers fetch what the fewest sources hold, while somebody still holds it.
#include "dispatcher/range_dispatch/common/density_calculator.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

void log_density_records(const std::vector<density_record>& records) {
    if (!log.is_enabled(log_level::debug)) return;
    for (const density_record& record : records)
        LOG_DEBUG(log, "range: [", record.pos, " ,", record.len, " ,", record.end(), "), count:", record.count);
}

bool has_sources(const pipe_list& pipes) {
    return std::any_of(pipes.begin(), pipes.end(),
                       [](const data_pipe_wrapper* pipe) { return !pipe->can_download_ranges().empty(); });
}

std::vector<density_record> pieces_rarest_first(const pipe_list& pipes, const cycle_ranges& task) {
    source_list sources;
    for (const data_pipe_wrapper* pipe : pipes)
        if (!pipe->can_download_ranges().empty()) sources.push_back(&pipe->can_download_ranges());
    if (sources.empty()) return {};
    return density_calculator::calc_density_by_intersection(task.uncomplete_ranges(), sources, task.file_size());
}

bool are_all_same(const std::vector<density_record>& pieces) {
    return pieces.empty() || pieces.front().count == pieces.back().count;
}

// At most so many of the rarest pieces go out, and not much more than so many bytes.
std::pair<u32, u64> rarest_limits(const std::vector<density_record>& pieces, const normal_dispatcher_config& config,
                                  const cycle_ranges& task) {
    const u32 divisor = config.low_density_divisor;
    return {std::min(config.max_low_density_count, count_of(pieces) / divisor),
            task.uncomplete_ranges().all_range_length() / divisor};
}

// The piece that crosses the length limit is the last one taken.
std::size_t first_piece_count(const std::vector<density_record>& pieces, u32 max_count, u64 max_length) {
    u64 length = 0;
    std::size_t count = 0;
    for (; count < max_count && length <= max_length; ++count) length += pieces[count].len;
    return count;
}

} // namespace

// What the sources hold changes slowly, so the rarest ranges are worked out only once in a period.
void normal_dispatcher_imp2::density_gate() {
    if (!has_need_dispatch_p2p_pipes()) return;

    const u32 now = tick_count();
    const bool anew = is_density_period_over(now);
    _rarest_ranges = rarest_of_cycle(now, stage_log::on);
    if (anew) {
        _last_cacl_density_tick = now;
        _last_cacl_density_file_size = _task.file_size();
    }
    std::vector<range> work = cacl_no_assigned_ranges(_rarest_ranges.ranges());
    if (!work.empty()) dispatch_ranges_use_p2p_pipes(work);
}

bool normal_dispatcher_imp2::is_density_period_over(u32 now) const {
    return now - _last_cacl_density_tick > _config.cacl_density_period;
}

// Those of the last time are kept only while the file size stays the same.
range_queue normal_dispatcher_imp2::rarest_of_cycle(u32 now, stage_log logs) const {
    range_queue rarest;
    if (is_density_period_over(now)) {
        rarest = cacl_rarest_ranges(logs);
    } else {
        if (_task.file_size() == _last_cacl_density_file_size) rarest = _rarest_ranges;
        if (logs == stage_log::on)
            LOG_DEBUG(log, " cacl density period not over, not cacl, cur tick count: ", now,
                      " last calc time: ", _last_cacl_density_tick, " cacl period: ", _config.cacl_density_period);
    }
    rarest.subtract(_task.error_ranges());
    return rarest;
}

// What the stage will hand out in this cycle, before anybody takes any of it.
std::vector<range> normal_dispatcher_imp2::coming_rarest_ranges() {
    return unassigned_parts(rarest_of_cycle(tick_count(), stage_log::quiet).ranges());
}

range_queue normal_dispatcher_imp2::cacl_rarest_ranges(stage_log logs) const {
    const bool loud = logs == stage_log::on;
    if (loud) LOG_TRACE(log, "enter cacl_rarest_ranges...");
    if (loud && !has_sources(_all_pipes)) LOG_INFO(log, "queue_vector.size() is zero");
    const std::vector<density_record> pieces = pieces_rarest_first(_all_pipes, _task);
    if (loud) {
        log_density_records(pieces);
        LOG_DEBUG(log, "all same density: ", are_all_same(pieces));
    }

    range_queue rarest;
    if (!are_all_same(pieces)) {
        const auto [max_count, max_length] = rarest_limits(pieces, _config, _task);
        if (loud) LOG_DEBUG(log, "max low density count:", max_count, "max low density length: ", max_length);
        const std::size_t count = first_piece_count(pieces, max_count, max_length);
        for (std::size_t i = 0; i < count; ++i) {
            if (loud) LOG_DEBUG(log, "need dispatch low density range: ", pieces[i].bounds().to_string());
            rarest.add_range(pieces[i].bounds());
        }
    }
    if (loud) {
        LOG_DEBUG(log, "rarest ranges: ", rarest.to_short_string());
        LOG_TRACE(log, "exit cacl_rarest_ranges");
    }
    return rarest;
}

} // namespace rangeherd
