// How much work each pipe should have in hand. Every stage hands out ranges in portions of this length.
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/down_speed_calculator.h"
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

constexpr u64 max_server_length = 5 * MiB;
constexpr u64 max_acc_cdn_length = 1 * MiB;
constexpr u64 max_peer_length = 512 * KiB;

// A server pipe that has finished its work without being measured gets this many milliseconds of its average.
constexpr u64 unmeasured_work_time = 10000;
// Over a shorter time than this, the average may only raise the length.
constexpr u32 reliable_average_time = 3000;
// What a server did for other tasks is trusted only this far.
constexpr u64 experience_divisor = 10;

u64 next_multiple_above(u64 length, u64 unit) { return (length / unit + 1) * unit; }

} // namespace

void normal_dispatcher_imp::calc_min_expect_len(data_pipe_wrapper& pipe) const {
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    const u32 base = base_len_of(pipe);
    if (resource.is_peer()) {
        pipe.set_min_expected_sum_length(static_cast<u32>(peer_expect_len(pipe, base)));
        return;
    }

    const u64 length = is_known(resource.get_max_speed()) ? measured_server_expect_len(resource.get_max_speed(), base)
                                                          : unmeasured_server_expect_len(pipe, base);
    // With a length of 0 the pipe would never need work, and so never be measured.
    pipe.set_min_expected_sum_length(static_cast<u32>(std::min(std::max<u64>(length, base), max_server_length)));
}

// What the resource would fetch in the time that the task still needs.
u64 normal_dispatcher_imp::measured_server_expect_len(u32 resource_speed, u32 base) const {
    const u32 task_speed = _task_speed.get_speed();
    if (task_speed == 0 || !is_known(task_speed))
        return next_multiple_above(u64{_config.min_expect_len_factor} * resource_speed, base);
    return u64{saturate(_uncomplete_length / task_speed)} * resource_speed;
}

u64 normal_dispatcher_imp::unmeasured_server_expect_len(const data_pipe_wrapper& pipe, u32 base) const {
    const u64 old_length = pipe.get_min_expected_sum_length();
    const auto logged = [&](const char* text, u64 length) {
        LOG_INFO(log, addressed{this}, text, length, " pipe: ", pipe.pipe_brief());
        return length;
    };

    if (!pipe.is_uncomplete_ranges_empty()) return logged("min_expect_len keep old value : ", old_length);

    if (is_known(pipe.expected_pos())) {
        const u32 elapsed = std::max(pipe.get_transfer_elapsed(), 1U);
        const u64 length = std::max<u64>(pipe.get_recv_bytes() / elapsed * unmeasured_work_time / base, 1) * base;
        return logged("expect_pos known  min_expect_len: ",
                      elapsed > reliable_average_time ? length : std::max(length, old_length));
    }

    const resource_wrapper& resource = *pipe.get_res_wrapper();
    const u32 experience = resource.get_experience_speed();
    if (!is_known(experience) ||
        resource.get_usable_score() < dispatch_config::get_instance()._server_usable_score_define) {
        LOG_INFO(log, addressed{this}, "exp_speed unknown..", " pipe: ", pipe.pipe_brief());
        return old_length;
    }
    const u64 length = next_multiple_above(u64{_config.min_expect_len_factor} * experience / experience_divisor, base);
    return logged("expect_pos unknown on exp_speed min_expect_len: ", std::max(length, old_length));
}

u64 normal_dispatcher_imp::peer_expect_len(data_pipe_wrapper& pipe, u32 base) const {
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    const u64 unit = resource.is_acc_cdn() ? u64{base} * 2 : base;
    const auto seconds_of_work = [&](u64 seconds, u32 speed, u64 most) -> u64 {
        return is_known(speed) ? std::min(next_multiple_above(seconds * speed, unit), most) : base;
    };

    if (pipe.is_seed() || !resource.is_p2p_peer())
        return seconds_of_work(_config.min_expect_len_factor, pipe.get_pipe_speed(), max_peer_length);

    pipe.reset_max_speed();
    return seconds_of_work(_config.uad_min_expect_len_factor, pipe.get_recent_max_speed(),
                           resource.is_acc_cdn() ? max_acc_cdn_length : max_peer_length);
}

} // namespace rangeherd
