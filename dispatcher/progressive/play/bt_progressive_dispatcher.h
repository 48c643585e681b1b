#pragma once

#include "dispatcher/core/task/bt_seed_file_info.h"
#include "dispatcher/progressive/play/general_dispatcher.h"

#include <span>

namespace rangeherd {

// Plays the files of a torrent one after another. Each file that the host lists is a job, and the pipes work on the
// first that is unfinished. Until the host has sent a list, nothing is dispatched.
class bt_progressive_dispatcher final : public general_dispatcher {
public:
    bt_progressive_dispatcher(bt_seed_file_info files, const progressive_task& task, const progressive_config& config);
    ~bt_progressive_dispatcher() override;

    // Replaces all jobs by those of these files, in this order. An index that names no file is skipped.
    void set_file_priority(std::span<const u32> file_indices);

    void notify_connect_begin(data_pipe_wrapper* pipe) override;
    void drag(u64 position) override;

private:
    void assign_job_to_pipe(data_pipe_wrapper& pipe) override;
    void dump() override;

    void set_single_dispatch_job(u32 file_index, u32 priority);
    range bound_of(const range& file) const;
    const range& file_of(const dispatch_job& job) const;
    std::size_t current_job() const;

    bt_seed_file_info m_bt_seed_file_info;
};

} // namespace rangeherd
