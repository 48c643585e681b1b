#pragma once

#include <rangeherd/com_ptr.h>
#include <rangeherd/services.h>

namespace rangeherd {

// Holds the host's timer service from Init to Uninit.
class timer_service_holder {
public:
    static void create_instance(IAsynTimerService* service);
    static void release_instance();
};

class CAsynTimerEvents;

// Base of every object that runs on a host timer. `handle_timeout` is called inside a `call_scope`.
class timeout_handler {
public:
    timeout_handler(const timeout_handler&) = delete;
    timeout_handler& operator=(const timeout_handler&) = delete;
    virtual ~timeout_handler();

    virtual void handle_timeout(u32 timer_type) = 0;

protected:
    enum class timer_mode : u32 { once = 0, repeating = 1 };

    timeout_handler();

    void set_timer(u32 id, u32 period_ms, timer_mode mode);
    void kill_timer(u32 id);
    void kill_timers();

private:
    com_ptr<CAsynTimerEvents> _timer_events_ptr;
};

} // namespace rangeherd
