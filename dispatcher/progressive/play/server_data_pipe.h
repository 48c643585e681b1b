#pragma once

#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/progressive/play/progressive_config.h"

namespace rangeherd {

// A pipe to a server or a CDN node. In progressive mode it takes one range at a time, the longer the faster it is.
class server_data_pipe final : public data_pipe_wrapper {
public:
    using data_pipe_wrapper::data_pipe_wrapper;

    void take_range() override;
    void notify_recv_data(const range& data) override { m_recv_bytes += data.length; }
    bool can_download() override;
    std::string describe() const override;

private:
    u32 calc_allocate_size() const;
    void allocate_from_expected_pos();
    void allocate_fit_range();
    range find_fit_range() const;
    void replace_work_by(const range& work);

    u64 m_recv_bytes = 0;
    u32 m_allocate_size = 0;
    u32 m_allocate_count = 0; // the takes that left the pipe with work
};

// What a server of this speed takes once its first range is done.
u32 server_allocate_size(u32 speed, u32 buffer_seconds, const progressive_config& config);

} // namespace rangeherd
