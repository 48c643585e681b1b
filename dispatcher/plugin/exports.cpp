/*
 * Lets COM create the module's main object: DllGetClassObject() hands out a class factory for the
 * one class id it knows, the factory makes the object, and module locks decide when
 * DllCanUnloadNow() permits unloading.
 */
#include "dispatcher/plugin/exports.h"

#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/plugin/DispatcherMain.h"
#include "platform/registration.h"

namespace rangeherd {
namespace {

class class_factory final : public multi_thread_com_object<IClassFactory> {
public:
    class_factory() : basic_com_object("class_factory") {}

    HRESULT RANGEHERD_CALL CreateInstance(IUnknown* outer, const IID& wanted, void** out) override try {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // One main object at a time: a second request fails until the first is gone.
        if (CDispatcherMain::exists()) return E_ILLEGAL_METHOD_CALL;
        // The temporary holds the first reference and drops it at the end of the line: if the
        // interface is refused, the object dies here, otherwise the caller's reference keeps it.
        return make_com<CDispatcherMain>()->QueryInterface(wanted, out);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }

    HRESULT RANGEHERD_CALL LockServer(i32 lock) override {
        if (lock != 0) {
            module_lock::acquire();
        } else {
            module_lock::release();
        }
        return S_OK;
    }
};

} // namespace

HRESULT RANGEHERD_CALL DllGetClassObject(const CLSID& clsid, const IID& wanted, void** out) try {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_DispatcherMain) return CLASS_E_CLASSNOTAVAILABLE;
    return make_com<class_factory>()->QueryInterface(wanted, out);
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT RANGEHERD_CALL DllCanUnloadNow() { return module_lock::is_held() ? S_FALSE : S_OK; }
HRESULT RANGEHERD_CALL DllRegisterServer() { return platform::register_server(); }
HRESULT RANGEHERD_CALL DllUnregisterServer() { return platform::unregister_server(); }

} // namespace rangeherd
