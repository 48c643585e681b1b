/*
 * Keeps the host's speed-limit service in one file-wide pointer, which `create_instance()` must
 * fill before `get_speed_limit()` uses it.
 */
#include "dispatcher/connect_dispatch/global/global_down_speed_limit.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/values.h"

#include <rangeherd/com_ptr.h>

namespace rangeherd {
namespace {

com_ptr<ISpeedLimitService> held_service;

} // namespace

void global_down_speed_limit::create_instance(ISpeedLimitService* service) {
    // While a service is held, further calls change nothing.
    if (!held_service) held_service = com_ptr(service);
}

void global_down_speed_limit::release_instance() { held_service.reset(); }

u32 global_down_speed_limit::get_speed_limit() {
    u32 limit = no_limit;
    const HRESULT result = held_service->GetSpeedLimit(&limit);
    LOG_DEBUG(logs::global_down_speed_limit, addressed{&held_service}, " hr: ", result, " speed_limit: ", limit);
    // A failed call counts as no limit, whatever it wrote to `limit`.
    return FAILED(result) ? no_limit : limit;
}

} // namespace rangeherd
