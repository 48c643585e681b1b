/*
 * Collects candidate pipes during a tick and flags the best of them for hyper-speed mode. Pipes
 * are offered one at a time, then a count is asked for, the list is ordered only as far as that
 * count needs, and its front is flagged. The list and the set of pipes already offered must change
 * together, which is why clear() replaces the whole object. Choosing leaves the candidates in
 * place, so clear() has to come after it.
 */
#include "dispatcher/connect_dispatch/global/hyper_speed_mode_manager.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/sort_by_key.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::hyper_speed_mode_manager;

constexpr std::greater<u64> greater_score;

// Each failure divides the score further: priority 10 and level 6 give 60 with no failures and 20
// after two. The added 1 keeps a pipe that never failed from dividing by zero.
u64 hyper_speed_score(const data_pipe_wrapper* pipe) {
    const resource_wrapper& resource = *pipe->get_res_wrapper();
    return u64{resource.res_use_priority()} * resource.res_level() / (u64{pipe->get_fail_count()} + 1);
}

} // namespace

hyper_speed_mode_manager& hyper_speed_mode_manager::get_instance() {
    static hyper_speed_mode_manager instance;
    return instance;
}

void hyper_speed_mode_manager::insert_try_speed_mode_pipe(data_pipe_wrapper* pipe) {
    if (pipe == nullptr) {
        LOG_ERROR(log, addressed{this}, "empty pointer pPipe");
        return;
    }
    LOG_DEBUG(log, addressed{this}, "insert_try_speed_mode_pipe,pipe:", pipe->pipe_brief(),
              " pPipe->is_idle():", pipe->is_idle(), " pPipe->get_fail_count():", pipe->get_fail_count(),
              " pPipe->get_pipe_idle_cause():", pipe->get_pipe_idle_cause());
    // A pipe listed twice could take two of the chosen places and leave another candidate
    // unmarked.
    if (!_offered.insert(pipe).second) {
        LOG_DEBUG(log, addressed{this}, "the pipe is exist,return");
        return;
    }
    m_try_get_speed_mode_pipe.push_back(pipe);
}

void hyper_speed_mode_manager::set_hyper_speed_mode_pipes(i32 count) {
    if (count <= 0) {
        LOG_DEBUG(log, addressed{this}, "there are enough hyper speed mode pipe,don't neet to set more");
        return;
    }
    LOG_DEBUG(log, addressed{this}, "partial_sort_pipe");
    // The conversion is sound only after the check above, since a negative count would turn into a
    // huge unsigned one.
    const auto wanted = static_cast<u32>(count);
    partial_sort_pipe(wanted);

    const u32 chosen = std::min(wanted, count_of(m_try_get_speed_mode_pipe));
    for (u32 i = 0; i < chosen; ++i) m_try_get_speed_mode_pipe[i]->set_need_hyper_speed_mode(true);
}

void hyper_speed_mode_manager::partial_sort_pipe(u32 count) {
    pipe_list& candidates = m_try_get_speed_mode_pipe;
    // With no more candidates than places all of them are chosen, so their order does not matter.
    if (candidates.size() <= count) {
        LOG_DEBUG(log, addressed{this},
                  "don't need to sort,because m_try_get_speed_mode_pipe.size():", candidates.size(),
                  " sort_num:", count);
        return;
    }
    partial_sort_by_key(candidates, count, hyper_speed_score, greater_score);
    for (data_pipe_wrapper* pipe : candidates)
        LOG_DEBUG(log, addressed{this}, "pipe score:", hyper_speed_score(pipe), "  pipe info:", pipe->dump_pipe());
}

} // namespace rangeherd
