#include "platform/registration.h"

namespace rangeherd::platform {

HRESULT register_server() { return E_NOTIMPL; }
HRESULT unregister_server() { return E_NOTIMPL; }

} // namespace rangeherd::platform
