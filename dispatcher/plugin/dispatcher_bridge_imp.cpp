// The life of a task's bridge.
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/services/setting.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

constexpr u32 period_timer = 0;

} // namespace

dispatcher_bridge_imp::dispatcher_bridge_imp(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                                             IUncompleteRangesGetter* needed, ITaskInfoForDispatcher* info)
    : basic_com_object("dispatcher_bridge_imp"), _error_ranges_getter_ptr(errors),
      _priority_ranges_getter_ptr(priorities), _uncomplete_ranges_getter_ptr(needed),
      _task_info_for_dispatcher_ptr(info),
      _exp_link_rank(static_cast<u8>(dispatch_config::get_instance()._default_task_link_rank)),
      _origin_thread_num(dispatch_config::get_instance()._origninal_default_thread_count),
      _origin_retry_count(dispatch_config::get_instance()._original_default_retry_count),
      _origin_retry_wait(dispatch_config::get_instance()._original_default_retry_wait_seconds),
      _user_speed_limit(
          setting::get_int_within("env", "user_download_speed_limit", no_limit, download_speed_limit_range)) {
    LOG_TRACE(log, addressed{this}, "dispatcher_bridge_imp() start.");
    // Checked ahead of the first call through `info`, which the next line makes.
    MISTAKE_ASSERT(info != nullptr, "A bridge without a task-info object", concat("bridge ", this));
    // The body runs after the default member initialisers, so this answer replaces the
    // ORDINARY_TASK set in the class.
    info->GetTaskType(&_task_type);
    LOG_TRACE(log, addressed{this}, "after GetTaskType().");
    read_statistics_switches();

    global_dispatcher::get_instance().insert_task_dispatcher(this);
    set_timer(period_timer, dispatch_config::get_instance()._dispatch_period, timer_mode::repeating);
    ++dispatcher_bridge_count;
    LOG_DEBUG(log, addressed{this}, "after new dispatcher_bridge_imp(). current num: ", dispatcher_bridge_count);
}

// The task ends here. Its memory outlasts the call, since the host may release it from inside one of our calls.
void dispatcher_bridge_imp::on_last_release() {
    const call_scope scope;
    // Raised before the teardown: from here on get_dispatcher() and get_connect_dispatcher()
    // answer null, so a call that comes back in from a step below can neither reach a dispatcher
    // nor make a new one.
    _is_released = true;
    report_statistics();
    global_dispatcher::get_instance().remove_task_dispatcher(this);
    kill_timer(period_timer);
    // The classified lists hold bare pointers to pipe wrappers, so they are emptied before the
    // manager lets the wrappers go.
    clear_classification();
    _wrapper_manager.clear_all_wrapper();
    // Ownership passes to call_scope, which is why a scope is opened first; the destructor, and
    // with it the drop in the bridge count, comes later than the release.
    call_scope::retire(std::unique_ptr<dispatcher_bridge_imp>(this));
}

dispatcher_bridge_imp::~dispatcher_bridge_imp() noexcept {
    --dispatcher_bridge_count;
    LOG_DEBUG(log, addressed{this},
              "~dispatcher_bridge_imp(). after delete dispatcher_bridge_imp(). current num: ", dispatcher_bridge_count);
}

void dispatcher_bridge_imp::handle_timeout(u32 timer_type) {
    // One handler serves each timer id of this object; an id other than the periodic one is
    // ignored rather than taken for a tick.
    if (timer_type != period_timer) return;
    LOG_INFO(log, "do_period_dispatch : ", tick_count());
    do_period_dispatch();
}

} // namespace rangeherd
