#pragma once

#include "dispatcher/core/services/timeout_handler.h"
#include "dispatcher/progressive/play/general_dispatcher.h"

namespace rangeherd {

// Plays a task that is one file. That is one job, built as soon as the file's size is known; until then every idle
// pipe is given all that is needed.
class single_progressive_dispatcher final : public general_dispatcher, public timeout_handler {
public:
    single_progressive_dispatcher(const progressive_task& task, const progressive_config& config, dispatch_gate& gate);
    ~single_progressive_dispatcher() override;

    void notify_connect_begin(data_pipe_wrapper* pipe) override;

    // Without a job the position is not kept.
    void drag(u64 position) override;

    void handle_timeout(u32 timer_type) override;

private:
    bool init() override;
    void dump() override;

    bool try_create_job();
    void on_get_file_size();
    void dispatch_full_range();

    dispatch_gate* m_gate;
    bool m_job_created = false;
};

} // namespace rangeherd
