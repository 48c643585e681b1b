#pragma once

#include "dispatcher/core/task/task_faces.h"

#include <unordered_set>

namespace rangeherd {

// Picks the waiting pipes that open in hyper-speed mode.
class hyper_speed_mode_manager {
public:
    static hyper_speed_mode_manager& get_instance();

    void insert_try_speed_mode_pipe(data_pipe_wrapper* pipe);

    // Marks the best `count` candidates. The count is negative when too many pipes are in the mode already.
    void set_hyper_speed_mode_pipes(i32 count);

    // Every tick ends with this, so that no candidate outlives its pipe and no memory is held between ticks.
    void clear() { *this = {}; }

private:
    void partial_sort_pipe(u32 count);

    pipe_list m_try_get_speed_mode_pipe;
    std::unordered_set<const data_pipe_wrapper*> _offered;
};

} // namespace rangeherd
