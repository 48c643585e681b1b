// A connected server pipe reads on from where its stream stands, when that beats a new request.
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr u64 max_unmeasured_through_len = 512 * KiB;

// An unknown speed counts as the highest.
bool would_finish_first(const data_pipe_wrapper& pipe, u64 length, map_item target) {
    const u32 speed = pipe.get_pipe_speed();
    return speed != 0 && length * ms_per_second / speed < item_min_cost(target);
}

} // namespace

void normal_dispatcher_imp2::dispatch_expect_pos_pipes() {
    LOG_SCOPE(log, trace, concat("enter dispatch_expect_pos_pipes, pipe count: ", _expect_pos_pipes.size()),
              "exit dispatch_expect_pos_pipes");
    pipe_list out;
    for (const auto& [pos, pipe] : _expect_pos_pipes) dispatch_one_expect_pos_pipe(pos, pipe, out);
    LOG_DEBUG(log, "out pipe count: ", out.size());
    dispose_out_pipes(out);
}

// The pipes that it displaces are appended to `out`.
void normal_dispatcher_imp2::dispatch_one_expect_pos_pipe(u64 pos, data_pipe_wrapper* pipe, pipe_list& out) {
    LOG_TRACE(log, "enter dispatch_one_expect_pos_pipe, pipe_ptr: ", pipe_and_res(pipe), " expect pos: ", pos);
    const std::optional<map_item> found = find_block_ahead(pos, *pipe);
    if (!found) return;

    const map_item target = *found;
    const range reach = range::between(pos, target.end());
    if (!is_worth_reading_through(target.pos() - pos, *pipe) || !would_finish_first(*pipe, reach.length, target))
        return;

    if (item_has_keep_alive_pipe(target)) {
        LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe),
                  " can download it's expect pos, and the been replaced range have p2p pipes");
    } else {
        LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe),
                  " can download it's expect pos, and the been replaced range has no p2p pipe");
        out.insert(out.end(), target->pipes.begin(), target->pipes.end());
        target->pipes.clear();
    }
    LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " go_through_len: ", reach.length);
    _cur_map.assign_range_to_pipe1(reach, pipe);
    remove_need_dispatch_server_pipe(pipe);
}

// The first needed block that starts at or after `pos`, unless an error block or the source's end comes first.
std::optional<map_item> normal_dispatcher_imp2::find_block_ahead(u64 pos, const data_pipe_wrapper& pipe) {
    if (pipe.can_download_ranges().empty()) return std::nullopt;
    if (pos > _task.file_size()) {
        LOG_WARN(log, "exit dispatch_one_expect_pos_pipe for no range after expect pos");
        return std::nullopt;
    }

    // The source must hold every byte of the way, or it could not send them.
    const range& source = pipe.can_download_ranges().front();
    map_item item = pos >= source.pos ? _cur_map.first_item_from(pos) : _cur_map.end();
    for (; item != _cur_map.end() && item.end() <= source.end(); ++item) {
        if (item->is_error) {
            LOG_INFO(log, "after expect pos is a error block, exit dispatch_one_expect_pos_pipe");
            return std::nullopt;
        }
        if (!item->is_completed) return item;
    }
    LOG_DEBUG(log, "not find can dispatch range for expect pos pipe, exit dispatch_one_expect_pos_pipe");
    return std::nullopt;
}

// The bytes on the way must not outweigh those that the pipe would miss while it connects again.
bool normal_dispatcher_imp2::is_worth_reading_through(u64 through_len, const data_pipe_wrapper& pipe) const {
    if (through_len != 0 && !_permit_overlap_download) {
        LOG_INFO(log, "expect pos != next not complete range pos, and permit_overlap_download == false, "
                      "exit dispatch_one_expect_pos_pipe");
        return false;
    }

    const u32 speed = pipe.get_pipe_speed();
    const u32 connect_time = pipe.get_connect_time();
    LOG_DEBUG(log, "pipe: ", &pipe, " speed: ", speed, " connect time: ", connect_time);
    if (!is_known(connect_time)) return false; // the host connected it, so there is nothing to weigh against

    if (!is_known(speed) && through_len > max_unmeasured_through_len) {
        LOG_INFO(log, "through_len: ", through_len, " pipe : ", &pipe, " speed unknown can't go through.");
        return false;
    }
    const u64 connect_bytes = bytes_in(connect_time + _config.additional_connect_time, speed);
    if (connect_bytes < through_len) {
        LOG_DEBUG(log, "pipe: ", &pipe, " connect cost: ", connect_bytes, " < ", through_len,
                  " exit dispatch_one_expect_pos_pipe");
        return false;
    }
    return true;
}

// A displaced pipe that is left without any block goes to the server stage.
void normal_dispatcher_imp2::dispose_out_pipes(const pipe_list& out) {
    LOG_SCOPE(log, trace, concat("enter dispose_out_pipes, count: ", out.size()), "exit dispose_out_pipes");
    for (data_pipe_wrapper* pipe : _cur_map.pipes_without_block(out)) {
        LOG_DEBUG(log, "pipe: ", pipe_and_res(pipe), " need add to _need_dispatch_server_pipes");
        add_pipe_to_list(_need_dispatch_server_pipes, pipe);
    }
}

} // namespace rangeherd
