#pragma once

#include <rangeherd/com_ptr.h>
#include <rangeherd/services.h>

namespace rangeherd {

// The engine's root object, borrowed from the plug-in object. Null before the first Init.
IQuarrowHost* get_host();
void set_host(IQuarrowHost* host);

// Empty when the host has no such service.
template <class Service>
com_ptr<Service> query_service(IQuarrowHost& host) {
    void* service = nullptr;
    if (FAILED(host.QueryService(Service::iid, &service))) return {};
    return com_ptr<Service>::adopt(static_cast<Service*>(service));
}

} // namespace rangeherd
