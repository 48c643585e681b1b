#pragma once

#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/progressive/play/dispatch_range_queue.h"
#include "dispatcher/progressive/play/progressive_config.h"

namespace rangeherd {

class general_dispatcher;

// One file that is played while it downloads. Its pipes take free ranges from its queue by themselves; the job
// moves ranges away from slow pipes and hands out the error blocks.
class dispatch_job : public pipe_job {
public:
    // `uncomplete` is what the task needs, without its error ranges.
    dispatch_job(const range& bound, const range_queue& uncomplete, progressive_config& config,
                 const general_dispatcher& owner, u32 priority, u64 priority_pos);
    virtual ~dispatch_job() = default;

    void cancel_pipe(data_pipe_wrapper* pipe) override { m_queue.cancel_pipe(pipe); }

    // The media's bits per second, and the seconds of it that the player has in hand. No host tells them.
    virtual u32 get_bit_rate() const { return 0; }
    virtual u32 get_buffer_seconds() const { return 0; }

    // Moves the play position. True when the pipes should drop their work and start from there.
    bool notify_drag(u64 pos);

    void range_done(const range& data);
    void add_error_range(const range& error);

    // The periodic step (dispatch_job_readjust.cpp). The owner's pipe lists must be fresh.
    void readjust();

    dispatch_range_queue& queue() { return m_queue; }
    const dispatch_range_queue& queue() const { return m_queue; }
    bool is_finished() const { return m_queue.is_finished(); }
    const range& bound() const { return m_bound; }
    const progressive_config& config() const { return *m_config; }

    void dump() const;

private:
    void init_config();
    void adjust_config();
    bool need_redispatch(u64 old_pos) const;

    void check_range_state();
    data_pipe_wrapper* find_relief_for(const range_entry& entry) const;
    void do_error_dispatch();
    void relieve_pipes_at_standstill();
    data_pipe_wrapper* find_better_pipe(const range_entry& entry) const;
    data_pipe_wrapper* find_any_pipe(const range_entry& entry) const;
    bool can_serve(const data_pipe_wrapper& pipe, const range_entry& entry) const;
    range range_to_fetch(const range_entry& entry) const;
    void hand_over(range_entry& entry, data_pipe_wrapper& pipe) const;

    u32 m_priority;
    u64 m_priority_pos;
    dispatch_range_queue m_queue;
    range m_bound;
    const general_dispatcher* m_dispatcher;
    range_queue m_complete_range;
    progressive_config* m_config;
};

class bt_dispatch_job final : public dispatch_job {
public:
    bt_dispatch_job(const range& bound, const range_queue& uncomplete, progressive_config& config, u32 file_index,
                    u32 priority, const general_dispatcher& owner, u64 priority_pos)
        : dispatch_job(bound, uncomplete, config, owner, priority, priority_pos), m_file_index(file_index) {}

    u32 file_index() const { return m_file_index; }

private:
    u32 m_file_index;
};

// The job of a pipe that has one. The jobs of this family are the only ones that pipes are given.
inline dispatch_job& job_of(const data_pipe_wrapper& pipe) {
    return static_cast<dispatch_job&>(*pipe.get_dispatch_job());
}

// How soon a pipe would be through `length` bytes: the higher, the sooner. Its present speed counts most.
constexpr u64 finish_score(u32 avg_speed, u32 speed, u64 length) {
    constexpr u64 speed_weight = 5;
    constexpr u64 scale = 200;
    return (avg_speed + speed_weight * known_or(speed, 0)) * scale / std::max<u64>(length, 1);
}

} // namespace rangeherd
