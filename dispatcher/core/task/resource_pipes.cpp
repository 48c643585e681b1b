// Whether a resource may get another pipe, and how pipes join and leave it.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/host_manager.h"
#include "dispatcher/core/task/wrapper_manager.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::resource_wrapper;

auto holds(const data_pipe_wrapper* pipe) {
    return [pipe](const com_ptr<data_pipe_wrapper>& owner) { return owner.get() == pipe; };
}

} // namespace

pipe_list resource_wrapper::get_pipes() const {
    pipe_list pipes;
    pipes.reserve(_pipe_vec.size());
    for (const auto& pipe : _pipe_vec) pipes.push_back(pipe.get());
    return pipes;
}

bool resource_wrapper::is_in(const data_pipe_wrapper* pipe) const {
    return std::any_of(_pipe_vec.begin(), _pipe_vec.end(), holds(pipe));
}

u32 resource_wrapper::host_room() { return host_manager_instance().limit_value_for(get_host_name()); }

bool resource_wrapper::can_create_pipe() {
    if (_has_left) return false;
    const u32 task_limit = dispatch_config::get_instance()._max_pipe_count;
    LOG_DEBUG(log, "max_pipe_count() :", max_pipe_count(), " curr_count: ", get_pipe_count(),
              " _max_pipe_count_can_create: ", _max_pipe_count_can_create,
              " _mgr_ptr->get_all_pipe_count(): ", _mgr_ptr->get_all_pipe_count(), " _max_pipe_count: ", task_limit,
              " is_abandoned(): ", is_abandoned(), " is_pasv(): ", is_pasv());
    // Each count must be strictly below its limit: with 3 pipes and a `max_pipe_count()` of 3 the
    // answer is no. `server_has_room` comes last because it questions the pipes and concerns
    // servers alone.
    return !is_abandoned() && !is_pasv() && get_pipe_count() < max_pipe_count() &&
           _mgr_ptr->get_all_pipe_count() < task_limit && get_pipe_count() < _max_pipe_count_can_create &&
           (is_peer() || server_has_room());
}

bool resource_wrapper::server_has_room() {
    const auto supports_range = [](const auto& pipe) { return pipe->get_inner_pipe()->IsSupportRange() == S_OK; };
    // With no pipes yet `all_of` is true, so the first pipe passes here. A single pipe without
    // range support is enough to refuse another.
    if (!std::all_of(_pipe_vec.begin(), _pipe_vec.end(), supports_range)) {
        LOG_DEBUG(log, "is_support_range: ", 0);
        return false;
    }
    // The origin is bound by the smaller of two settings, and `host_room` is not consulted: with 5
    // threads set and 8 allowed per host, a count of 4 passes and 5 does not.
    if (_is_origin_resource) {
        return get_pipe_count() < std::min(_owner->set_info().get_origin_thread_num(),
                                           dispatch_config::get_instance()._max_pipe_on_same_host);
    }
    if (host_room() == 0) {
        LOG_DEBUG(log, "limit_value_for :", 0);
        return false;
    }
    return true;
}

u32 resource_wrapper::try_create_n_pipe(u32 n) {
    LOG_DEBUG(log, "try_create_n_pipe [ ", n, "] begin.");
    u32 count = 0;
    // Each new pipe raises the counts that `can_create_pipe` reads, hence the check on every
    // round. Asked for 4 with room for 2, this returns 2; a failed creation ends the loop without
    // being counted.
    for (; count < n && can_create_pipe(); ++count) {
        if (create_pipe_wrapper() != nullptr) continue;
        LOG_DEBUG(log, "try_create_pipe_n fail. ", dump_res(), " host_limit: ", host_room(),
                  " max_pipe: ", max_pipe_count(), " is_abandon: ", is_abandoned(), " is_pasv: ", is_pasv());
        break;
    }
    LOG_DEBUG(log, "try_create_n_pipe result_count: [", count, "] end.");
    return count;
}

data_pipe_wrapper* resource_wrapper::create_more_svr_pipe() {
    if (!can_create_pipe()) return nullptr;
    if (is_peer()) return create_pipe_wrapper();

    const u32 room_before = host_room();
    data_pipe_wrapper* pipe = create_pipe_wrapper();
    if (pipe != nullptr)
        LOG_DEBUG(log, " create pipe succ. add_pipe_count_on host: ", pipe->counted_host(),
                  " cur_limit: ", room_before);
    return pipe;
}

data_pipe_wrapper* resource_wrapper::create_pipe_wrapper() {
    com_ptr<IDataPipe> host_pipe;
    _inner_res_ptr->CreateDataPipe(host_pipe.put());
    if (!host_pipe) {
        LOG_DEBUG(log, "CreateDataPipe failed...res:", get_res_id());
        return nullptr;
    }
    if (_has_left) { // removed from inside CreateDataPipe
        // The host has already made the pipe, so it is given back. Wrapping it would enter a pipe
        // in the manager for a resource that has left.
        _inner_res_ptr->CloseDataPipe(host_pipe.get());
        return nullptr;
    }
    data_pipe_wrapper* pipe = wrap_pipe(host_pipe.get());
    LOG_TRACE(log, " create pipe wrapper on res: ", dump_res(), " succ. wrapper: ", pipe, " pipe: ", host_pipe.get());
    _is_used = true;
    LOG_DEBUG(log, "set _is_used to: true. res:", get_res_id());
    // Comes last, so that anything `attach` sets off finds the pipe already in `_pipe_vec` and in
    // the manager.
    pipe->attach();
    return pipe;
}

// `can_create_pipe` is not asked, so the pipe allowance does not hold back pipes that the host
// brings. Only a server can be refused, and then the pipe is neither wrapped nor closed here.
data_pipe_wrapper* resource_wrapper::attach_pipe_wrapper(IDataPipe* pipe, bool connected) {
    if (is_server() && host_room() == 0) {
        LOG_DEBUG(log, " attach_pipe_wrapper failed. add_pipe_count_on host: ", get_host_name(), " cur_limit: ", 0);
        return nullptr;
    }
    data_pipe_wrapper* wrapper = wrap_pipe(pipe);
    if (is_server()) {
        LOG_DEBUG(log, " attach_pipe_wrapper succ. add_pipe_count_on host: ", wrapper->counted_host(),
                  " cur_limit: ", host_room());
    }
    wrapper->mark_adopted(connected);
    // A peer whose last pipe left with 40 s of silence goes on from 40 s rather than 0, so calling
    // again does not wipe the record. A pipe that is not yet connected takes nothing over.
    if (connected) wrapper->resume_silence(_silence_of_last_caller);
    wrapper->attach();
    return wrapper;
}

data_pipe_wrapper* resource_wrapper::wrap_pipe(IDataPipe* pipe) {
    com_ptr<data_pipe_wrapper> wrapper = _owner->make_pipe_wrapper(pipe, *this);
    _mgr_ptr->insert_pipe(pipe, wrapper.get());
    if (is_server()) {
        // The name is kept per pipe because `get_host_name` asks anew and may get another answer
        // later. `unregister_pipe` must subtract from the very name that was added to, or the
        // counts of both hosts would be wrong.
        wrapper->counted_host() = get_host_name();
        host_manager_instance().add_pipe_count_on(wrapper->counted_host());
    }
    return _pipe_vec.emplace_back(std::move(wrapper)).get();
}

void resource_wrapper::unregister_pipe(data_pipe_wrapper& pipe, std::string_view log_text) {
    // Keeps the wrapper alive until the call scope ends: `take_pipe` erases the owning entry and
    // still calls `detach`, and `delete_pipe` reads the inner pipe after that.
    call_scope::retire(com_ptr(&pipe));
    _mgr_ptr->remove_pipe(pipe.get_inner_pipe());
    pipe.leave_task();
    if (is_peer()) return;
    host_manager& hosts = host_manager_instance();
    hosts.sub_pipe_count_on(pipe.counted_host());
    LOG_DEBUG(log, log_text, pipe.counted_host(), " cur_limit: ", hosts.limit_value_for(pipe.counted_host()));
}

void resource_wrapper::take_pipe(data_pipe_wrapper* pipe_wrapper_ptr) {
    if (pipe_wrapper_ptr->has_left()) return;
    SKARNEL_ASSERT(is_in(pipe_wrapper_ptr));
    unregister_pipe(*pipe_wrapper_ptr, "in delete pipe inner . sub_pipe_count_on host: ");
    _silence_of_last_caller = pipe_wrapper_ptr->silence().total();
    std::erase_if(_pipe_vec, holds(pipe_wrapper_ptr));
    pipe_wrapper_ptr->detach();
}

void resource_wrapper::delete_pipe(data_pipe_wrapper* pipe_wrapper_ptr) {
    // Tested here as well as in `take_pipe`, since otherwise a second call would still reach
    // `CloseDataPipe` for a pipe that is gone.
    if (pipe_wrapper_ptr->has_left()) return;
    take_pipe(pipe_wrapper_ptr);
    _inner_res_ptr->CloseDataPipe(pipe_wrapper_ptr->get_inner_pipe());
}

// All pipes leave the task before the first is closed. A call from inside Close finds none of them, and none is
// left linked to a job that such a call frees.
void resource_wrapper::delete_all_pipes() {
    // The local vector owns the wrappers during both loops, so a call from inside that touches
    // `_pipe_vec` cannot disturb them.
    const std::vector<com_ptr<data_pipe_wrapper>> pipes = std::exchange(_pipe_vec, {});
    for (const auto& pipe : pipes) unregister_pipe(*pipe, "delete pipe. sub_pipe_count_on host: ");
    for (const auto& pipe : pipes) {
        pipe->close();
        com_ptr<IResource> res_ptr;
        pipe->get_inner_pipe()->GetResource(res_ptr.put());
        MISTAKE_ASSERT(res_ptr == _inner_res_ptr, "A pipe whose GetResource changes",
                       concat(pipe->pipe_brief(), " now answers resource ", res_ptr.get()));
        pipe->detach();
        _inner_res_ptr->CloseDataPipe(pipe->get_inner_pipe());
    }
}

void resource_wrapper::decrease_max_pipe_count() {
    // At 0 the unsigned count would wrap to 4294967295 and lift the limit.
    if (_max_pipe_count_can_create > 0) --_max_pipe_count_can_create;
}

void resource_wrapper::remove_useless_pipes(const pipe_list& pipes) {
    for (data_pipe_wrapper* pipe : pipes) {
        LOG_DEBUG(log, "remove_useless_pipes :", pipe);
        if (pipe->is_opened()) pipe->close();
        delete_pipe(pipe);
    }
    // If 2 of 5 pipes go, the allowance becomes 3, equal to the count, so `can_create_pipe`
    // refuses until one of the remaining pipes leaves.
    _max_pipe_count_can_create = get_pipe_count();
    LOG_DEBUG(log, "_max_pipe_count_can_create :", _max_pipe_count_can_create);
}

void resource_wrapper::abandon() {
    // The flag is set before `Abandon`, so a call back into this method from there returns at
    // once. If the resource was removed meanwhile, `_has_left` prevents a second removal.
    if (_has_left || std::exchange(_is_abandoning, true)) return;
    _inner_res_ptr->Abandon();
    if (!_has_left) _mgr_ptr->remove_resource(get_inner_res());
}

} // namespace rangeherd
