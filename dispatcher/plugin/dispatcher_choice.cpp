// Which dispatchers serve a task. The choice is made again before every call, as the task's figures change.
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/on_scope_exit.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/core/utility/block_size.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

constexpr u64 small_file_limit = 10 * MiB;

u64 length_below(const range_queue& ranges, u64 file_size) {
    u64 length = 0;
    for (const range& r : ranges) length += range_intersect(r, {0, file_size}).length;
    return length;
}

// A replaced dispatcher may still be on the stack.
template <class... Dispatchers>
void dismiss(std::unique_ptr<Dispatchers>&... slots) {
    (call_scope::retire(std::move(slots)), ...);
}

} // namespace

dispatcher* dispatcher_bridge_imp::get_dispatcher() {
    if (_is_released || _is_changing_dispatchers) return nullptr;
    {
        const auto changing = raise_for_scope(_is_changing_dispatchers);
        update_task_ranges();
        if (_dispatch_mode == NORMAL_DISPATCH) return choose_normal_dispatcher();
        if (_dispatch_mode != PROGRESSIVE_DISPATCH) return nullptr;
        if (_p2p_dispatcher_ptr) return _p2p_dispatcher_ptr.get();
        _p2p_dispatcher_ptr = make_progressive_dispatcher();
    }
    // Once the choice is made, so that the jobs hear of the data that their first ranges bring.
    hand_over_file_priorities();
    return _p2p_dispatcher_ptr.get();
}

dispatcher* dispatcher_bridge_imp::choose_normal_dispatcher() {
    if (wants_p2p_strategy()) {
        LOG_DEBUG(log, addressed{this}, "select p2p strategy");
        reinit_pipes_dispatch_param(false);
        dismiss(_svr_dispatcher_ptr, _small_file_dispatcher_ptr);
        if (!_p2p_dispatcher_ptr) _p2p_dispatcher_ptr = make_p2p_strategy();
        return _p2p_dispatcher_ptr.get();
    }

    LOG_DEBUG(log, addressed{this}, "select svr strategy");
    reinit_pipes_dispatch_param(true);
    dismiss(_p2p_dispatcher_ptr);
    LOG_DEBUG(log, addressed{this}, "_file_size: ", _file_size, " is_rtsp: ", is_rtsp_task(),
              " _exp_link_rank: ", _exp_link_rank);
    if (is_small_file_task()) {
        dismiss(_svr_dispatcher_ptr);
        if (!_small_file_dispatcher_ptr) _small_file_dispatcher_ptr = make_small_file_dispatcher();
        return _small_file_dispatcher_ptr.get();
    }
    dismiss(_small_file_dispatcher_ptr);
    if (!_svr_dispatcher_ptr) _svr_dispatcher_ptr = make_server_strategy();
    return _svr_dispatcher_ptr.get();
}

bool dispatcher_bridge_imp::follows_p2p_rule() const {
    if (_task_type == BT_TASK || _task_type == EMULE_TASK) return true;
    return _permit_overlap_download && _exp_link_rank > middle_link_rank && _exp_link_rank != no_link_rank;
}

// A task whose size was taken before a new rank or permission brought it to the rule stays with the server strategy,
// which holds no record per block.
bool dispatcher_bridge_imp::wants_p2p_strategy() const {
    return follows_p2p_rule() && fits_p2p_block_bound(_file_size, _block_size);
}

bool dispatcher_bridge_imp::is_held_to_p2p_bound() const {
    return _dispatch_mode == NORMAL_DISPATCH && follows_p2p_rule();
}

bool dispatcher_bridge_imp::exceeds_p2p_bound(u64 file_size, u32 block_size) const {
    return is_held_to_p2p_bound() && !fits_p2p_block_bound(file_size, block_size);
}

// A size that would take the P2P strategy past its block bound is refused: the task keeps the ranges and the size
// that it had.
bool dispatcher_bridge_imp::read_task_ranges() {
    const u64 size = read_uncomplete_ranges(*_uncomplete_ranges_getter_ptr, _ranges_read);
    if (exceeds_p2p_bound(size, _block_size)) {
        if (std::exchange(_refused_size, size) != size)
            LOG_WARN(log, addressed{this}, "file size ", size, " refused: more than ", max_p2p_block_count,
                     " blocks of ", p2p_block_size(_block_size), " bytes");
        return false;
    }
    _refused_size = 0;
    _uncomplete_ranges.ranges().swap(_ranges_read.ranges());
    _file_size = size;
    return true;
}

bool dispatcher_bridge_imp::is_small_file_task() const {
    if (_file_size == 0 || _file_size >= small_file_limit) return false;
    if (!_permit_overlap_download || _exp_link_rank >= middle_link_rank || is_rtsp_task()) return false;
    std::vector<range> errors;
    read_error_ranges(*_error_ranges_getter_ptr, errors);
    return errors.empty();
}

bool dispatcher_bridge_imp::is_rtsp_task() const {
    return _wrapper_manager.any_resource([this](const resource_wrapper& resource) {
        LOG_DEBUG(log, addressed{this}, "res: ", resource.dump_res(), " type: ", resource.res_type(),
                  " is_rtsp_or_mms:", resource.is_rtsp_or_mms());
        return resource.is_rtsp_or_mms();
    });
}

bool dispatcher_bridge_imp::has_acc_cdn_resource() const {
    return _wrapper_manager.any_resource([](const resource_wrapper& resource) { return resource.is_acc_cdn(); });
}

connect_dispatcher* dispatcher_bridge_imp::get_connect_dispatcher() {
    if (_is_released || _is_changing_dispatchers) return nullptr;
    const auto changing = raise_for_scope(_is_changing_dispatchers);
    if (!_is_member_dispatcher_chosen && stat_data::get_bool("member_cdn_dispatcher", "use_member_dispatch", true) &&
        has_acc_cdn_resource()) {
        dismiss(_connect_dispatcher_ptr);
        _connect_dispatcher_ptr = make_member_connect_dispatcher();
        _is_member_dispatcher_chosen = true;
    }
    if (_small_file_dispatcher_ptr) {
        dismiss(_connect_dispatcher_ptr);
        return small_file_connect_part();
    }
    if (!_connect_dispatcher_ptr) _connect_dispatcher_ptr = make_normal_connect_dispatcher();
    return _connect_dispatcher_ptr.get();
}

// The small-file dispatcher's connect cycle hands out ranges too, which must not start from an expected position of
// the last tick. A mere question leaves the pipes alone: it may come while a dispatcher is walking their sets.
connect_dispatcher* dispatcher_bridge_imp::prepare_connect_cycle() {
    if (_small_file_dispatcher_ptr && _dispatch_mode == NORMAL_DISPATCH) reinit_pipes_dispatch_param(true);
    return get_connect_dispatcher();
}

// The small-file dispatcher stays, and goes on deciding the task's connections.
void dispatcher_bridge_imp::switch_mode(u32 mode) {
    reset_progressive();
    _dispatch_mode = mode;
    dismiss(_p2p_dispatcher_ptr, _svr_dispatcher_ptr);
    get_dispatcher();
    if (mode == PROGRESSIVE_DISPATCH) _is_statistic_on = false;
}

void dispatcher_bridge_imp::reset_progressive() {
    const auto changing = raise_for_scope(_is_changing_dispatchers);
    if (_p2p_dispatcher_ptr) _p2p_dispatcher_ptr->reset();
}

void dispatcher_bridge_imp::update_task_ranges() {
    update_uncomplete_ranges();
    CRangesSetter setter(&_priority_ranges); // a host that delivers nothing leaves the last set
    _priority_ranges_getter_ptr->GetPriorityRanges(&setter);
    if (_file_size == 0) return;
    LOG_DEBUG(log, addressed{this}, "after calc_down_speed...");
    if (_task_type == ORDINARY_TASK) alter_end_to_filesize(_uncomplete_ranges, _file_size);
    LOG_DEBUG(log, addressed{this}, "after alter_end_to_filesize...");
}

void dispatcher_bridge_imp::update_uncomplete_ranges() {
    if (!read_task_ranges() || _file_size == 0) return;
    _uncomplete_length = length_below(_uncomplete_ranges, _file_size);
    _down_speed_calculator.update(_uncomplete_length);
    _down_speed_calculator.calc();
}

void dispatcher_bridge_imp::reinit_pipes_dispatch_param(bool is_svr) {
    _all_pipes.clear();
    get_all_pipes(_all_pipes);
    for (data_pipe_wrapper* pipe : _all_pipes)
        pipe->init_pipe_dispatch_param(_file_size, _task_type == ORDINARY_TASK, is_svr);
}

} // namespace rangeherd
