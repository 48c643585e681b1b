// The two faces through which the bridge drives a task's dispatchers.
#pragma once

#include "dispatcher/core/base/range_queue.h"

#include <map>

namespace rangeherd {

class data_pipe_wrapper;

// Decides which bytes each pipe fetches. The bridge never nests one dispatch call in another.
class dispatcher {
public:
    virtual ~dispatcher() = default;

    virtual void do_dispatch(const range_queue& requested) = 0;
    virtual void do_period_dispatch() = 0;
    virtual void request_assign_range(data_pipe_wrapper* pipe) = 0;
    virtual void do_connect_dispatch() {}
    virtual bool need_find_more_resource() { return true; }

    // What happens on a pipe. Only a progressive dispatcher hears of it, and even in the middle of a dispatch.
    virtual void notify_connect_begin(data_pipe_wrapper* /*pipe*/) {}
    virtual void notify_connect_ok(data_pipe_wrapper* /*pipe*/) {}
    virtual void notify_handshake_begin(data_pipe_wrapper* /*pipe*/) {}
    virtual void notify_handshake_ok(data_pipe_wrapper* /*pipe*/) {}
    virtual void notify_reconnect(data_pipe_wrapper* /*pipe*/) {}
    virtual void notify_failure(data_pipe_wrapper* /*pipe*/, u32 /*error_no*/) {}
    virtual void notify_open(data_pipe_wrapper* /*pipe*/) {}
    virtual void notify_close(data_pipe_wrapper* /*pipe*/) {}
    virtual void recv_data_success(data_pipe_wrapper* /*pipe*/, const range& /*data*/) {}
    virtual void send_data_success(data_pipe_wrapper* /*pipe*/, const range& /*data*/) {}
    virtual void recv_data_discard(data_pipe_wrapper* /*pipe*/, const range& /*data*/) {}

    // Lets go of the pipes before a mode switch replaces the dispatcher.
    virtual void reset() {}
    virtual void drag(u64 /*position*/) {}
    virtual void get_statistics(std::map<std::string, std::string>& /*strings*/,
                                std::map<std::string, i64>& /*numbers*/) {}
};

// Decides which pipes a task has. It leaves new pipes waiting, for the global dispatcher to open.
class connect_dispatcher {
public:
    virtual void do_connect_dispatch() = 0;
    virtual void period_dispatch() = 0;
    virtual bool need_find_more_resource() = 0;
    virtual ~connect_dispatcher() = default;
};

} // namespace rangeherd
