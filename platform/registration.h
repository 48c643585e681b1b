// Enters the module's class in the system's COM registry. Where there is none, both answer E_NOTIMPL.
#pragma once

#include <rangeherd/com.h>

namespace rangeherd::platform {

HRESULT register_server();
HRESULT unregister_server();

} // namespace rangeherd::platform
