// How the host steers a task that plays while it downloads.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

namespace rangeherd {

HRESULT dispatcher_bridge_imp::SetPermitOverlapDownload(u32 mode, u32 permit) try {
    const call_scope scope;
    LOG_DEBUG(logs::dispatcher_bridge_imp, "Set permitOverlapDownload to: ", permit, " mode: ", mode);
    // Without the permission the given mode is ignored: a progressive mode with permit 0 is stored
    // as NORMAL_DISPATCH. A second call before the controls apply replaces the first, so only the
    // latest one counts.
    _pending_controls.overlap = {.is_permitted = permit != 0, .mode = permit != 0 ? mode : NORMAL_DISPATCH};
    dispatch_controls();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::DragTo(u64 position) try {
    const call_scope scope;
    // Judged by the mode the task is about to have. A host that permits progressive mode and drags
    // at once, both during a dispatch, would otherwise lose the drag, because `_dispatch_mode`
    // still shows the old mode.
    const u32 coming_mode = _pending_controls.overlap ? _pending_controls.overlap->mode : _dispatch_mode;
    if (coming_mode != PROGRESSIVE_DISPATCH) return S_OK;
    _pending_controls.drag_position = position;
    dispatch_controls();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::SaveVellStatistic() try {
    std::map<std::string, std::string> strings;
    std::map<std::string, i64> numbers;
    // Without a P2P dispatcher both maps stay empty, nothing is stored, and the call still
    // succeeds.
    if (_p2p_dispatcher_ptr) _p2p_dispatcher_ptr->get_statistics(strings, numbers);
    for (const auto& [key, value] : strings) stat_data::set_string("VellStatistic", key, value);
    for (const auto& [key, value] : numbers) stat_data::set_int64("VellStatistic", key, value);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::SetBtSeedFileInfo(const bt_seed_record* record, u32 /*unused*/) try {
    MISTAKE_ASSERT(!_bt_seed_file_info_ptr, "A second seed record", concat("bridge ", this));
    // Checked before the copy is built, so a refused record leaves the present one in place.
    if (record == nullptr || !bt_seed_copy::can_copy(*record)) return E_INVALIDARG;
    _bt_seed_file_info_ptr = std::make_unique<bt_seed_copy>(*record);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::SetBtFilePriority(u32 count, const u32* file_indices) try {
    const call_scope scope;
    MISTAKE_ASSERT(_task_type == BT_TASK, "SetBtFilePriority on another kind of task",
                   concat("bridge ", this, " of task type ", _task_type));
    if (!is_sound_array(count, file_indices)) return E_INVALIDARG;
    _pending_controls.file_order.emplace(file_indices, file_indices + count);
    dispatch_controls();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

// Runs at the start of a guarded call or a replay. During a notice, or once the bridge is
// released, the controls stay pending.
void dispatcher_bridge_imp::apply_pending_controls() {
    if (_notice_depth > 0 || _is_released) return;
    // Emptied before anything is applied, so a control that arrives while these are being applied
    // is kept for the next round and not wiped with them.
    const play_controls controls = std::exchange(_pending_controls, {});
    if (controls.overlap) {
        _permit_overlap_download = controls.overlap->is_permitted;
        // The mode goes first, since the two steps below reach whichever dispatcher serves the new
        // mode. From normal mode, a pending progressive mode with a drag to 5000 switches first
        // and then drags the new dispatcher to 5000.
        if (controls.overlap->mode != _dispatch_mode) switch_mode(controls.overlap->mode);
    }
    if (controls.file_order) {
        _bt_file_priorities = controls.file_order;
        hand_over_file_priorities();
    }
    // The mode is asked again because a permission withdrawn after DragTo may have just ended
    // progressive mode. The drag is then dropped, not saved for later.
    if (controls.drag_position && _dispatch_mode == PROGRESSIVE_DISPATCH) {
        if (dispatcher* current = get_dispatcher()) current->drag(*controls.drag_position);
    }
}

} // namespace rangeherd
