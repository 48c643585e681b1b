// The module's entry points. Declared here for programs that link the module in; an engine looks them up by name.
#pragma once

#include <rangeherd/com.h>

namespace rangeherd {
extern "C" {

HRESULT RANGEHERD_CALL DllGetClassObject(const CLSID& clsid, const IID& wanted, void** out);
HRESULT RANGEHERD_CALL DllCanUnloadNow();
HRESULT RANGEHERD_CALL DllRegisterServer();
HRESULT RANGEHERD_CALL DllUnregisterServer();
}
} // namespace rangeherd
