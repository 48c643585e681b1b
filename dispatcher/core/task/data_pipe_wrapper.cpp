// The life of a pipe wrapper, and its link to a progressive job.
#include "dispatcher/core/task/data_pipe_wrapper.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/pipe_log.h"

namespace rangeherd {

// measuring_seconds() runs inside the initialiser list and reads _res_wrapper_ptr, so that member
// must stay declared before _speed_window. Events start with attach, not here.
data_pipe_wrapper::data_pipe_wrapper(IDataPipe* pipe, resource_wrapper* resource, wrapper_owner* owner)
    : basic_com_object("data_pipe_wrapper"), _inner_ptr(pipe), _p2p_pipe_info_ptr(query<IP2pPipeInfo>(*pipe)),
      _dispatch_ptr(owner), _res_wrapper_ptr(resource), _speed_window(measuring_seconds()) {
    PIPE_LOG(debug, _create_tick, " data_pipe created: ", this, " id: ", get_res_id());
}

u32 data_pipe_wrapper::measuring_seconds() const {
    const dispatch_config& config = dispatch_config::get_instance();
    return _res_wrapper_ptr->is_peer() ? config._peer_speed_calc_sample_count : config._speed_calc_sample_count;
}

void data_pipe_wrapper::mark_adopted(bool connected) {
    _is_adopted = true;
    // A pipe that is still connecting gets just the mark and keeps its state for now.
    if (!connected) return;
    _is_opened = true; // so that closing it reaches the host
    begin_transfer();
    set_state(CONNECTED);
}

void data_pipe_wrapper::attach() {
    PIPE_LOG(debug, "AttachEvent() for pipe:[", get_inner_pipe(), "].");
    // Set before the call, as the host may call back from inside AttachEvent.
    _is_attached = true;
    _inner_ptr->AttachEvent(this);
}

void data_pipe_wrapper::leave_task() {
    // Cleared first, so that has_left() already holds if cancelling the job calls back into this
    // pipe. The job pointer goes last because leave_job_queue needs it.
    _dispatch_ptr = nullptr;
    leave_job_queue();
    _dispatch_job_ptr = nullptr;
}

void data_pipe_wrapper::detach() {
    // The state and the sets are reset before DetachEvent, so a callback from the host finds an
    // idle pipe with nothing assigned.
    _is_attached = false;
    _connect_state = IDLE;
    _is_opened = false;
    clear_range_sets();
    _inner_ptr->DetachEvent(this);

    const u32 time = get_transfer_elapsed();
    PIPE_LOG(debug, "DetachEvent() for pipe:[", get_inner_pipe(), "].", " download_bytes: ", _download_bytes,
             " download_time: ", time, " speed: ", time != 0 ? _download_bytes / time : 0);
}

bool data_pipe_wrapper::is_tcp() const {
    // Transport 0 counts as TCP. A pipe that has left is not asked and keeps this 0, so is_udt_p2p
    // is false for it.
    u32 transport = 0;
    if (!has_left()) _inner_ptr->GetTransportType(&transport);
    return transport == 0;
}

bool data_pipe_wrapper::is_seed() const {
    // The interface pointer is tested because a host pipe may lack IP2pPipeInfo; such a pipe is
    // not a seed.
    return !has_left() && _p2p_pipe_info_ptr && _p2p_pipe_info_ptr->IsSeed() == S_OK;
}

// Every wrapper is of a subclass, which replaces these three.
void data_pipe_wrapper::take_range() { SKARNEL_ASSERT(false); }
void data_pipe_wrapper::notify_recv_data(const range& /*data*/) { SKARNEL_ASSERT(false); }
bool data_pipe_wrapper::can_download() { SKARNEL_ASSERT(false); }

void data_pipe_wrapper::set_dispatch_job(pipe_job* job) {
    PIPE_LOG(debug, "set dispatch job:", job);
    // Ignored after leave_task, so a departed pipe cannot be tied to a job again.
    if (!has_left()) _dispatch_job_ptr = job;
}

void data_pipe_wrapper::leave_job_queue() {
    if (_dispatch_job_ptr != nullptr) _dispatch_job_ptr->cancel_pipe(this);
}

void data_pipe_wrapper::clear_vell_info() {
    PIPE_LOG(debug, "clear vell info");
    _dispatch_job_ptr = nullptr;
    // The exchange zeroes the saved length before the setter runs, so a second call restores
    // nothing. With 4096 saved, the first call sets 4096 and the next one skips this.
    if (_saved_min_expected_len != 0) set_min_expected_sum_length(std::exchange(_saved_min_expected_len, 0));
}

} // namespace rangeherd
