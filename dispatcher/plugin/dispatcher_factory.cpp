// The one place that knows how each dispatcher of a task is made.
#include "dispatcher/connect_dispatch/task/member_cdn_dispatcher.h"
#include "dispatcher/connect_dispatch/task/normal_connect_dispatch.h"
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"
#include "dispatcher/progressive/play/bt_progressive_dispatcher.h"
#include "dispatcher/progressive/play/pipe_factory.h"
#include "dispatcher/progressive/play/single_progressive_dispatcher.h"
#include "dispatcher/progressive/small_file/small_file_dispatcher_v2.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

} // namespace

std::unique_ptr<dispatcher> dispatcher_bridge_imp::make_p2p_strategy() {
    // Works from the bridge's own ranges and size, which get_dispatcher() has just refreshed; that
    // refresh is also where a size past the block bound is refused.
    return std::make_unique<normal_dispatcher_imp>(_error_ranges_getter_ptr.get(), _priority_ranges, _uncomplete_ranges,
                                                   _file_size, _wrapper_manager, set_info(), *this,
                                                   _down_speed_calculator, _task_type, _permit_overlap_download);
}

std::unique_ptr<dispatcher> dispatcher_bridge_imp::make_server_strategy() {
    // Gets the host's getters in place of the bridge's uncomplete and priority ranges, and is
    // given no file size.
    return std::make_unique<normal_dispatcher_imp2>(_error_ranges_getter_ptr.get(), _priority_ranges_getter_ptr.get(),
                                                    _uncomplete_ranges_getter_ptr.get(), _wrapper_manager, set_info(),
                                                    *this, _down_speed_calculator, _permit_overlap_download);
}

std::unique_ptr<dispatcher> dispatcher_bridge_imp::make_small_file_dispatcher() {
    // No error getter is passed: is_small_file_task() has just found the error ranges empty, or
    // the task would not be here.
    return std::make_unique<small_file_dispatcher_v2>(_uncomplete_ranges_getter_ptr.get(), _wrapper_manager, set_info(),
                                                      _down_speed_calculator);
}

connect_dispatcher* dispatcher_bridge_imp::small_file_connect_part() const {
    // The slot is typed as a plain dispatcher, so the cast goes through the full type to reach its
    // connect side. It is unchecked and holds because only make_small_file_dispatcher() fills this
    // slot; an empty slot gives null.
    return static_cast<small_file_dispatcher_v2*>(_small_file_dispatcher_ptr.get());
}

std::unique_ptr<dispatcher> dispatcher_bridge_imp::make_progressive_dispatcher() {
    // The getters are dereferenced here, so both must be non-null by now. The values go in by
    // position, in the order of the members of progressive_task.
    const progressive_task task{*_error_ranges_getter_ptr,
                                *_uncomplete_ranges_getter_ptr,
                                _wrapper_manager,
                                _down_speed_calculator,
                                *this,
                                _block_size};
    progressive_config config;
    if (_task_type == BT_TASK) {
        LOG_DEBUG(log, addressed{this}, "Switch to Bt Vell");
        // Checked before the record is dereferenced below.
        MISTAKE_ASSERT(_bt_seed_file_info_ptr, "Progressive mode for a torrent without a seed record",
                       concat("bridge ", this));
        config.set_bt_defaults();
        return std::make_unique<bt_progressive_dispatcher>(
            bt_seed_file_info(_bt_seed_file_info_ptr->record(), _block_size), task, config);
    }

    LOG_DEBUG(log, addressed{this}, "Switch to P2sp/Emule Vell");
    // A type that is neither torrent nor eMule falls to the else branch.
    if (_task_type == EMULE_TASK) {
        config.set_single_defaults_type2();
    } else {
        config.set_single_defaults();
    }
    return std::make_unique<single_progressive_dispatcher>(task, config, *this);
}

void dispatcher_bridge_imp::hand_over_file_priorities() const {
    // In normal mode the same slot holds the P2P strategy, so without the mode test the unchecked
    // cast below would treat it as a torrent dispatcher.
    if (_dispatch_mode != PROGRESSIVE_DISPATCH || !_p2p_dispatcher_ptr || !_bt_file_priorities) return;
    static_cast<bt_progressive_dispatcher&>(*_p2p_dispatcher_ptr).set_file_priority(*_bt_file_priorities);
}

std::unique_ptr<connect_dispatcher> dispatcher_bridge_imp::make_normal_connect_dispatcher() {
    return std::make_unique<normal_connect_dispatch>(as_connect_task());
}

std::unique_ptr<connect_dispatcher> dispatcher_bridge_imp::make_member_connect_dispatcher() {
    return std::make_unique<member_cdn_dispatcher>(as_connect_task());
}

connect_task dispatcher_bridge_imp::as_connect_task() {
    // The braces fill connect_task by position: a member moved or added there must be matched
    // here.
    return {_uncomplete_ranges,     _file_size, _wrapper_manager,        set_info(),
            _down_speed_calculator, _task_type, _permit_overlap_download};
}

com_ptr<data_pipe_wrapper> dispatcher_bridge_imp::make_pipe_wrapper(IDataPipe* pipe, resource_wrapper& resource) {
    return make_data_pipe_wrapper(pipe, &resource, this);
}

} // namespace rangeherd
