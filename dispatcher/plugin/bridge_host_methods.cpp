// What the host tells and asks a task: its sources, its pipes and its parameters.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/core/utility/block_size.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

// A vector with no elements may still answer a non-null data(), so an empty list is handed out as
// a null pointer beside its count of 0.
template <class Item>
Item* items_or_null(std::vector<Item>& list) {
    return list.empty() ? nullptr : list.data();
}

// Only plain P2P pipes are held to it. For such a pipe the decision asks for the count and the limit anew, after the
// line that shows them, so the host sees the pipes of every task classified twice.
bool fits_udt_limit(IDataPipe& pipe) {
    global_dispatcher& global = global_dispatcher::get_instance();
    const bool is_p2p = static_cast<bool>(query<IP2pDataPipe>(pipe));
    const u32 count = global.get_total_udt_connection_count();
    const u32 limit = global.get_max_udt_connection_count();
    LOG_INFO(log, "InsertPassivePipe,get_total_udt_connection_count:", count, " get_max_udt_connection_count:", limit,
             " is p2pdatapipe:", is_p2p);
    // The limit itself already refuses: with a limit of 20 and a count of 20, 20 < 20 is false and
    // a P2P pipe does not fit, while a pipe of another kind passes on !is_p2p without the second
    // count. Reading `count` and `limit` here instead would change how often the tasks are
    // classified.
    return !is_p2p || global.get_total_udt_connection_count() < global.get_max_udt_connection_count();
}

} // namespace

// The try block spans the whole body, here and in the other host methods that have one, so a
// failed allocation reaches the host as an HRESULT and not as a C++ exception. The locals, `scope`
// among them, are destroyed before the handler runs.
HRESULT dispatcher_bridge_imp::InsertResource(IResource* resource) try {
    const call_scope scope;
    if (_is_released) return S_OK; // a host that replaces each source as it goes would keep the task from ending
    _wrapper_manager.insert_resource(resource);
    // Only an exact S_FALSE starts a connect dispatch. A passive source, or one that answers with
    // an error code, is kept in the manager and waits for the next dispatch. When this call
    // arrives from inside a dispatch, do_connect_dispatch is absorbed and made up for by a replay.
    if (resource->IsPassive() == S_FALSE) do_connect_dispatch();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::InsertResources(u32 count, IResource** items) try {
    const call_scope scope;
    LOG_TRACE(log, addressed{this}, "InsertResources() begin...");
    LOG_ON_EXIT(log, trace, addressed{this}, "InsertResources() end.");
    // Asked before the array check, so an empty list succeeds whatever `items` points to, and no
    // dispatch follows.
    if (count == 0) {
        LOG_WARN(log, "insert empty resource vector");
        return S_OK;
    }
    if (!is_sound_array(count, items)) return E_INVALIDARG;
    // Comes after the array check, so a released bridge still refuses an unsound array but quietly
    // drops a sound one.
    if (_is_released) return S_OK;
    // The whole batch goes in before the one connect dispatch, so that dispatch can choose among
    // all of the new sources. Unlike InsertResource, this path does not ask whether a source is
    // passive, and it dispatches even for a batch of passive ones.
    _wrapper_manager.insert_resource({items, count});
    do_connect_dispatch();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::AbandonResource(IResource* resource) {
    return on_resource(&wrapper_manager::abandon_resource, resource);
}

HRESULT dispatcher_bridge_imp::RemoveResource(IResource* resource) {
    return on_resource(&wrapper_manager::remove_resource, resource);
}

HRESULT dispatcher_bridge_imp::AbandonResourceExcept(IResource* resource) {
    return on_resource(&wrapper_manager::abandon_resource_except, resource);
}

HRESULT dispatcher_bridge_imp::RemoveResourceExcept(IResource* resource) {
    return on_resource(&wrapper_manager::remove_resource_except, resource);
}

// The shared body of the four methods above, which differ only in the manager method they pass as
// `change`. It starts no connect dispatch of its own, so places freed by a removal are not
// refilled from here.
HRESULT dispatcher_bridge_imp::on_resource(void (wrapper_manager::*change)(IResource*), IResource* resource) try {
    const call_scope scope;
    (_wrapper_manager.*change)(resource);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::NeedFindMoreResource() try {
    const call_scope scope;
    connect_dispatcher* connector = get_connect_dispatcher();
    const bool wants_more = connector != nullptr && connector->need_find_more_resource();
    LOG_DEBUG(log, "need find more resource: ", wants_more);
    // S_FALSE covers two cases: the connect dispatcher has enough sources, or there is no connect
    // dispatcher to ask at the moment.
    return wants_more ? S_OK : S_FALSE;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::InsertOutterPipe(IDataPipe* pipe) try {
    const call_scope scope;
    // The flag tells the manager that the pipe is not a passive one. The UDT limit is not asked
    // here, as it is for InsertPassivePipe, and a refusal is a failure code where that method
    // answers S_FALSE.
    return _wrapper_manager.insert_outter_pipe(pipe, false) ? S_OK : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

// Callers of other kinds are adopted over the UDT budget and closed at the next tick, when the next has called already,
// so the count never falls below the limit. Ends: such callers keep a starved task's one untried peer from ever getting
// a place (tests/host/stalls/passive-callers-fill-the-udt-budget.json).
bool dispatcher_bridge_imp::holds_udt_place_for_untried_pipe(IDataPipe& pipe) const {
    // The cheapest question comes first: a task that is not starved holds nothing back, and the
    // global count is not taken.
    if (!is_starved()) return false;
    // Preset to 0, so a pipe that leaves the value unwritten is treated like one that reports 0,
    // and no place is held against it.
    u32 transport = 0;
    pipe.GetTransportType(&transport);
    if (transport == 0) return false;
    global_dispatcher& global = global_dispatcher::get_instance();
    // While the budget has room, an incoming pipe takes nothing from the waiting peer. With a
    // limit of 20, a count of 19 ends here, and a count of 20 goes on to look for an untried peer.
    if (global.get_total_udt_connection_count() < global.get_max_udt_connection_count()) return false;
    // The list is the one left by the latest classify_pipes, so a pipe in it may have left since.
    // That is why has_left is asked before anything else about it.
    return std::any_of(_connect_waiting_pipes.begin(), _connect_waiting_pipes.end(),
                       [](const data_pipe_wrapper* waiting) {
                           return !waiting->has_left() && waiting->is_udt_p2p() && waiting->is_untried();
                       });
}

HRESULT dispatcher_bridge_imp::InsertPassivePipe(IDataPipe* pipe) try {
    const call_scope scope;
    // The order matters, because insert_outter_pipe is what adopts the pipe and must run only
    // after both checks have passed. At a full budget a P2P pipe is stopped by the first check,
    // and a pipe of another kind only by the second, when this starved task still has an untried
    // UDT peer waiting.
    const bool is_adopted = fits_udt_limit(*pipe) && !holds_udt_place_for_untried_pipe(*pipe) &&
                            _wrapper_manager.insert_outter_pipe(pipe, true);
    LOG_INFO(log, is_adopted ? "return S_OK in InsertPassivePipe" : "return S_FALSE in InsertPassivePipe");
    return is_adopted ? S_OK : S_FALSE;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::RemoveOutterPipe(IDataPipe* pipe) try {
    const call_scope scope;
    return _wrapper_manager.remove_outter_pipe(pipe) ? S_OK : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::TakePipe(IDataPipe* pipe) try {
    const call_scope scope;
    _wrapper_manager.take_pipe(pipe);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

// Called from inside a running dispatch, this returns before its ranges are dispatched:
// do_dispatch has then only added them to `_absorbed_ranges`, which are served before the next
// work.
HRESULT dispatcher_bridge_imp::DispatchRanges(range_array ranges) try {
    const call_scope scope;
    if (!is_sound_array(ranges.count, ranges.items)) return E_INVALIDARG;
    range_queue requested;
    from_range_array(ranges, requested);
    do_dispatch(requested);
    // Read after the dispatch, so that a size refused during it is reported by this same call.
    return _refused_size != 0 ? E_FILE_TOO_LARGE : S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

// An unknown speed writes 0 and answers E_FAIL, so the return code is what tells it from a task
// that really stands at 0.
HRESULT dispatcher_bridge_imp::GetSpeed(u32* out) {
    if (out == nullptr) return E_POINTER;
    *out = known_or(get_speed(), 0);
    return is_known(get_speed()) ? S_OK : E_FAIL;
}

HRESULT dispatcher_bridge_imp::GetResourceCount(u32* out) {
    if (out == nullptr) return E_POINTER;
    *out = _wrapper_manager.get_resource_count();
    return S_OK;
}

HRESULT dispatcher_bridge_imp::GetResources(IResourcesSetter* out) try {
    if (out == nullptr) return E_POINTER;
    const call_scope scope; // keeps the listed objects alive while the host works through them
    std::vector<IResource*> resources;
    _wrapper_manager.get_resource_ptrs(resources);
    // The array belongs to a local vector and is gone when this method returns, so the setter has
    // to copy whatever it wants to keep. The same holds for GetPipes.
    out->SetResources(count_of(resources), items_or_null(resources));
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::GetPipeCount(u32* out) {
    if (out == nullptr) return E_POINTER;
    *out = get_pipe_count();
    return S_OK;
}

HRESULT dispatcher_bridge_imp::GetPipes(IDataPipesSetter* out) try {
    if (out == nullptr) return E_POINTER;
    const call_scope scope;
    std::vector<IDataPipe*> pipes;
    _wrapper_manager.get_pipe_ptrs(pipes);
    out->SetDataPipes(count_of(pipes), items_or_null(pipes));
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::GetResourcePipeCount(IResource* resource, u32* out) try {
    if (out == nullptr) return E_POINTER;
    *out = _wrapper_manager.get_resource_pipe_count(resource);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::SetOriginRetry(u32 count, u32 wait_seconds) {
    _origin_retry_count = count;
    _origin_retry_wait = wait_seconds;
    return S_OK;
}

HRESULT dispatcher_bridge_imp::SetOriginThreadNum(u32 count) try {
    _origin_thread_num = count;
    LOG_DEBUG(log, "Set OriginThread Num to: ", count);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::SetIsPrevDownload(u32 value) {
    // Every nonzero value counts as true, not just 1.
    _is_prev_download = value != 0;
    return S_OK;
}

// A refused size returns before the assignment, so the block size set earlier stays in force. The
// size is asked of the host only for a task that is held to the P2P bound; for the others the
// check runs with a file size of 0.
HRESULT dispatcher_bridge_imp::SetBlockSize(u32 size) try {
    // Judged by the size that the host has now, which the task may not have read yet.
    const u64 file_size =
        is_held_to_p2p_bound() ? read_uncomplete_ranges(*_uncomplete_ranges_getter_ptr, _ranges_read) : 0;
    if (exceeds_p2p_bound(file_size, size)) {
        LOG_WARN(log, addressed{this}, "block size ", size, " refused: file size ", file_size, " would need more than ",
                 max_p2p_block_count, " blocks");
        return E_FILE_TOO_LARGE;
    }
    // A request for 0 becomes 1, and every other size is stored unchanged.
    _block_size = std::max(size, 1U); // the dispatchers divide by it
    LOG_DEBUG(log, "set block size to: ", _block_size);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::set_link_rank(u8 rank) try {
    LOG_DEBUG(log, "set_link_rank ", rank);
    _exp_link_rank = rank;
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT dispatcher_bridge_imp::SetVindexResourceCount(u32 count) {
    _vindex_resource_cnt = count;
    return S_OK;
}

} // namespace rangeherd
