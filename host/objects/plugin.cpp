#include "host/objects/plugin.h"

namespace rangeherd::host {
namespace {

template <class Function>
Function required_export(platform::module_handle module, const std::string& path, const char* name) {
    void* const address = platform::find_export(module, name);
    if (address == nullptr) throw module_error(path + " does not export " + name);
    return reinterpret_cast<Function>(address);
}

} // namespace

module_file::module_file(const std::string& path)
    : _handle(platform::load_module(path.c_str()), platform::unload_module) {
    if (!_handle) throw module_error("cannot load the module: " + platform::last_module_error());
    _entries = {required_export<DllGetClassObject_function>(_handle.get(), path, "DllGetClassObject"),
                required_export<DllCanUnloadNow_function>(_handle.get(), path, "DllCanUnloadNow")};
}

plugin::plugin(engine& its_engine, entry_points entries) : _engine(its_engine), _entries(entries) {
    com_ptr<IClassFactory> factory;
    if (FAILED(_entries.get_class_object(CLSID_DispatcherMain, IClassFactory::iid, factory.put_void())) ||
        FAILED(factory->CreateInstance(nullptr, IQuarrowPlugin::iid, _object.put_void()))) {
        throw module_error("the module does not offer the dispatcher class");
    }
}

HRESULT plugin::init() {
    const HRESULT result = _object->Init(&_engine);
    if (FAILED(result)) return result;
    com_ptr<IDownloadDispatcher> service;
    if (FAILED(_engine.QueryService(IDownloadDispatcher::iid, service.put_void()))) return E_NOINTERFACE;
    _dispatcher = query<IDownloadDispatcher2>(*service);
    return _dispatcher ? result : E_NOINTERFACE;
}

HRESULT plugin::uninit() {
    const HRESULT result = _object->Uninit();
    if (SUCCEEDED(result)) _dispatcher.reset();
    return result;
}

void plugin::finish() {
    if (!_object) return;
    if (_dispatcher) uninit();
    _object.reset();
    _engine.report_leftovers();
    if (_entries.can_unload_now() != S_OK) _engine.report("DllCanUnloadNow does not answer S_OK");
}

com_ptr<IDispatcherBridge> plugin::create_bridge(task& download) {
    com_ptr<IDispatcherBridge> bridge;
    _dispatcher->CreateDispatcherBridge(&download, &download, &download, &download, bridge.put());
    return bridge;
}

} // namespace rangeherd::host
