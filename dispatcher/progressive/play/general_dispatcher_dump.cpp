/*
 * Writes the dispatcher's byte counts, pipes and job queues to the log for the periodic dispatch.
 * The counts come from the totals that the receive handlers keep, and the pass over the pipes
 * updates speeds on its way.
 */
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/progressive/play/general_dispatcher.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::general_dispatcher;

void refresh_and_log(data_pipe_wrapper& pipe) {
    // A pipe with nothing to download is not logged, and keeps its old speed here.
    if (pipe.can_download_ranges().empty()) return;
    pipe.update_pipe_speed();
    LOG_DEBUG(log, pipe.dump_pipe());
}

} // namespace

void general_dispatcher::log_byte_counts() const {
    const u64 valid = m_received_ranges.all_range_length();
    // A received set of the whole u64 range would make the divisor 0.
    const u64 divisor = valid == length_to_end ? valid : valid + 1;
    const auto percent_of_valid = [divisor](u64 bytes) { return bytes * 100 / divisor; };
    // With 1500 bytes in all, 200 discarded and 1000 valid, 300 are duplicates. The overlap ratio
    // counts the discarded bytes too: 500 * 100 / 1001 gives 49, and the discard ratio is 19. The
    // added 1 keeps the division defined before the first byte arrives.
    LOG_DEBUG(log, "all:", m_all_bytes, " valid:", valid, " discard:", m_discard_bytes,
              " duplicated:", static_cast<i64>(m_all_bytes - m_discard_bytes - valid),
              " overlap ratio:", percent_of_valid(m_all_bytes - valid),
              " discard ratio:", percent_of_valid(m_discard_bytes));
}

void general_dispatcher::log_good_pipes() {
    LOG_SCOPE(log, debug, "----GOOD PIPES----->", "<----GOOD PIPES-----");
    for (data_pipe_wrapper* pipe : m_pipes) {
        if (!pipe->is_keep_alive()) refresh_and_log(*pipe);
    }
    for (data_pipe_wrapper* pipe : m_pipes) {
        if (pipe->is_keep_alive() && pipe->is_connected()) refresh_and_log(*pipe);
    }
}

void general_dispatcher::dump_queues() const {
    LOG_SCOPE(log, debug, "------------------------------Dump queue----------------------->",
              "<------------------------------Dump queue-----------------------");
    for (std::size_t index = 0; index < m_jobs.size(); ++index) {
        LOG_DEBUG(log, "Queue:", index);
        m_jobs[index]->dump();
    }
}

} // namespace rangeherd
