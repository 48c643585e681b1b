// Passing calls on to the dispatchers, one at a time. The rules of re-entry of the calls passed on, kept here:
// - A dispatch call (the four of the dispatcher face, run_as_dispatch, dispatch_controls) that arrives while one
//   runs is absorbed by `guarded`: it is counted and returns. An absorbed do_dispatch keeps its ranges, which are
//   dispatched before the next work.
// - When the outermost call's work ends, `leave_dispatch` makes up for them: one replay for one absorbed call, two
//   for more, and one more after each replay that absorbed a call, at most `max_replays`. A replay is a periodic
//   range dispatch, or a connect dispatch when the outermost call was one.
// - Play controls wait in `_pending_controls` and apply only at the start of a guarded call or of a replay, never
//   during a notice (`apply_pending_controls`, bridge_play_control.cpp). `dispatch_controls` brings that start about:
//   at once outside a dispatch, as a replay inside one. A control that changes nothing now makes no replay; it applies
//   with the next call.
// - Notices (`notify_progressive`) are not absorbed: a progressive dispatcher hears each one, even in the middle of
//   its own dispatch. Controls given during a notice apply once it has ended.
// Three more live beside the state they guard: the choice of dispatchers answers none while it is being made, and
// retires a replaced one only once it is off the stack (dispatcher_choice.cpp); an early global tick in the middle
// of a dispatch leaves the task's ranges as the dispatch read them (bridge_task_faces.cpp); a bridge released from
// inside one of our calls outlives that call and passes nothing on after it (`_is_released`,
// dispatcher_bridge_imp.cpp).
#include "dispatcher/core/base/log.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

// A host that asks for work from inside every ChangeRanges would otherwise never get its call back.
constexpr int max_replays = 8;

} // namespace

template <class Work>
void dispatcher_bridge_imp::guarded(replay_step replay, const Work& work) {
    if (++_dispatch_enter_count > 1) return;
    const on_scope_exit unlock([this] { _dispatch_enter_count = 0; });
    apply_pending_controls();
    dispatch_absorbed_ranges();
    work();
    leave_dispatch(replay);
}

// One replay for one absorbed call, two for more, and another after each replay that absorbed a call itself.
void dispatcher_bridge_imp::leave_dispatch(replay_step replay) {
    --_dispatch_enter_count;
    for (int replays = 0; _dispatch_enter_count > 0 && replays < max_replays; ++replays) {
        run_replay_step(replay);
        _dispatch_enter_count = std::min(_dispatch_enter_count - 1, 1U);
    }
}

void dispatcher_bridge_imp::run_replay_step(replay_step replay) {
    apply_pending_controls();
    dispatch_absorbed_ranges();
    if (replay == replay_step::connect_dispatch) {
        if (connect_dispatcher* connector = prepare_connect_cycle()) connector->do_connect_dispatch();
    } else if (dispatcher* current = get_dispatcher()) {
        current->do_period_dispatch();
    }
}

void dispatcher_bridge_imp::dispatch_absorbed_ranges() {
    if (_absorbed_ranges.empty()) return;
    const range_queue requested = std::exchange(_absorbed_ranges, {});
    if (dispatcher* current = get_dispatcher()) current->do_dispatch(requested);
}

void dispatcher_bridge_imp::do_dispatch(const range_queue& requested) {
    if (_dispatch_enter_count > 0) _absorbed_ranges.add_queue(requested);
    guarded(replay_step::range_dispatch, [&] {
        if (dispatcher* current = get_dispatcher()) current->do_dispatch(requested);
    });
}

void dispatcher_bridge_imp::do_period_dispatch() {
    guarded(replay_step::range_dispatch, [this] {
        LOG_DEBUG(log, addressed{this}, "enter do_period_dispatch...");
        if (dispatcher* current = get_dispatcher()) current->do_period_dispatch();
        if (connect_dispatcher* connector = prepare_connect_cycle()) connector->period_dispatch();
        LOG_DEBUG(log, addressed{this}, "exit do_period_dispatch...");
    });
}

void dispatcher_bridge_imp::do_connect_dispatch() {
    guarded(replay_step::connect_dispatch, [this] {
        update_uncomplete_ranges();
        if (connect_dispatcher* connector = prepare_connect_cycle()) connector->do_connect_dispatch();
    });
}

void dispatcher_bridge_imp::request_assign_range(data_pipe_wrapper* pipe) {
    guarded(replay_step::range_dispatch, [&] {
        LOG_DEBUG(log, addressed{this}, "enter request_assign_range...");
        if (dispatcher* current = get_dispatcher()) current->request_assign_range(pipe);
        LOG_DEBUG(log, addressed{this}, "exit request_assign_range...");
    });
}

void dispatcher_bridge_imp::run_as_dispatch(const std::function<void()>& work) {
    if (!_is_released) guarded(replay_step::range_dispatch, work);
}

// A dispatch call with no work of its own: it applies the pending controls, or has the running call replay. A
// permission that keeps the mode, or a file order in normal mode, changes nothing that runs, so it waits for the
// next call.
void dispatcher_bridge_imp::dispatch_controls() {
    if (_notice_depth > 0 || _pending_controls.empty()) return;
    const play_controls& pending = _pending_controls;
    const bool switches_mode = pending.overlap && pending.overlap->mode != _dispatch_mode;
    const bool steers_player = _dispatch_mode == PROGRESSIVE_DISPATCH && (pending.file_order || pending.drag_position);
    if (_dispatch_enter_count > 0 && !switches_mode && !steers_player) return;
    guarded(replay_step::range_dispatch, [] {});
}

// Notices are not absorbed: a progressive dispatcher must hear of each, even in the middle of its dispatch.
template <class Notice>
void dispatcher_bridge_imp::notify_progressive(const Notice& notice) {
    if (_dispatch_mode != PROGRESSIVE_DISPATCH) return;
    if (dispatcher* current = get_dispatcher()) {
        ++_notice_depth;
        const on_scope_exit leave([this] { --_notice_depth; });
        notice(*current);
    }
    dispatch_controls();
}

void dispatcher_bridge_imp::notify_connect_begin(data_pipe_wrapper* pipe) {
    notify_progressive([&](dispatcher& current) { current.notify_connect_begin(pipe); });
}

void dispatcher_bridge_imp::notify_reconnect(data_pipe_wrapper* pipe) {
    notify_progressive([&](dispatcher& current) { current.notify_reconnect(pipe); });
}

void dispatcher_bridge_imp::notify_failure(data_pipe_wrapper* pipe, u32 error_no) {
    notify_progressive([&](dispatcher& current) { current.notify_failure(pipe, error_no); });
}

void dispatcher_bridge_imp::notify_close(data_pipe_wrapper* pipe) {
    notify_progressive([&](dispatcher& current) { current.notify_close(pipe); });
}

void dispatcher_bridge_imp::recv_data_success(data_pipe_wrapper* pipe, const range& data) {
    note_data_from(*pipe);
    notify_progressive([&](dispatcher& current) { current.recv_data_success(pipe, data); });
}

void dispatcher_bridge_imp::recv_data_discard(data_pipe_wrapper* pipe, const range& data) {
    notify_progressive([&](dispatcher& current) { current.recv_data_discard(pipe, data); });
}

} // namespace rangeherd
