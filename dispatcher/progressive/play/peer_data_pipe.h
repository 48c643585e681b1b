#pragma once

#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {

// A pipe to a peer. In progressive mode it adds free ranges to its work, in play order, until it has enough for a
// few seconds.
class peer_data_pipe final : public data_pipe_wrapper {
public:
    using data_pipe_wrapper::data_pipe_wrapper;

    void take_range() override;
    void notify_recv_data(const range& data) override;
    bool can_download() override { return is_connected() && !can_download_ranges().empty(); }

    // About a second of data. With less work than that the pipe gets more.
    u32 expected_length() const { return m_expected_length; }

private:
    static constexpr u32 m_expect_update_interval = 1000;

    range_queue takeable_ranges() const;
    range_queue claim_free_ranges(u64 size);

    u32 m_last_expect_update_tick = 0; // 0: never
    u32 m_expected_length = 16 * KiB;
};

} // namespace rangeherd
