#include "dispatcher/core/services/timeout_handler.h"

#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/com/UnknownBase.h"
#include "dispatcher/core/com/out_of_memory.h"

namespace rangeherd {
namespace {

com_ptr<IAsynTimerService> timer_service;

} // namespace

void timer_service_holder::create_instance(IAsynTimerService* service) {
    if (!timer_service) timer_service = com_ptr(service);
}

void timer_service_holder::release_instance() { timer_service.reset(); }

// The host may hold the sink longer than its handler lives.
class CAsynTimerEvents final : public com_object<IAsynTimerEvents> {
public:
    explicit CAsynTimerEvents(timeout_handler* handler) : basic_com_object("CAsynTimerEvents"), m_handler(handler) {}

    void forget_handler() { m_handler = nullptr; }

    HRESULT RANGEHERD_CALL OnTimer(u32 id) override try {
        const call_scope scope;
        if (m_handler != nullptr) m_handler->handle_timeout(id);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }

private:
    timeout_handler* m_handler;
};

timeout_handler::timeout_handler() : _timer_events_ptr(make_com<CAsynTimerEvents>(this)) {}

timeout_handler::~timeout_handler() { _timer_events_ptr->forget_handler(); }

void timeout_handler::set_timer(u32 id, u32 period_ms, timer_mode mode) {
    timer_service->SetTimer(_timer_events_ptr.get(), id, period_ms, static_cast<u32>(mode));
}

void timeout_handler::kill_timer(u32 id) { timer_service->KillTimer(_timer_events_ptr.get(), id); }

void timeout_handler::kill_timers() { timer_service->KillTimers(_timer_events_ptr.get()); }

} // namespace rangeherd
