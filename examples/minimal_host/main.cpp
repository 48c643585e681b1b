// The least that an engine on Linux must offer to load the module, start it and stop it.
// For tasks, sources and pipes, see the stand-in engine in host/.
#include <rangeherd/rangeherd.h>

#include <dlfcn.h>
#include <iostream>
#include <log4cplus/logger.h>

using namespace rangeherd;

namespace {

// These objects outlive the module's use of them, so they need not count references.
template <class Face>
struct permanent : Face {
    HRESULT QueryInterface(const IID&, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
};

// Every read fails, so the module takes its defaults.
template <class Face>
struct empty_store : permanent<Face> {
    HRESULT SetInt64(string_ref, string_ref, i64) override { return S_OK; }
    HRESULT GetInt64(string_ref, string_ref, i64*) override { return E_FAIL; }
    HRESULT SetBool(string_ref, string_ref, u32) override { return S_OK; }
    HRESULT GetBool(string_ref, string_ref, u32*) override { return E_FAIL; }
    HRESULT SetString(string_ref, string_ref, string_ref) override { return S_OK; }
    HRESULT GetString(string_ref, string_ref, IStringSetter*) override { return E_FAIL; }
};

struct settings : empty_store<ISettingService> {
    HRESULT Advise(ISettingEvents*) override { return S_OK; }
    HRESULT Unadvise(ISettingEvents*) override { return S_OK; }
};

// A real engine keeps each timer by sink and id, and calls `OnTimer` from its event loop. Without that, no pipe is
// ever opened.
struct timers : permanent<IAsynTimerService> {
    HRESULT SetTimer(IAsynTimerEvents*, u32, u32, u32) override { return S_OK; }
    HRESULT KillTimer(IAsynTimerEvents*, u32) override { return S_OK; }
    HRESULT KillTimers(IAsynTimerEvents*) override { return S_OK; }
};

struct no_speed_limit : permanent<ISpeedLimitService> {
    HRESULT GetSpeedLimit(u32*) override { return E_FAIL; }
};

class engine : public permanent<IQuarrowHost> {
public:
    com_ptr<IDownloadDispatcher2> dispatcher;

    HRESULT QueryService(const IID& service, void** out) override {
        *out = nullptr;
        if (service == IAsynTimerService::iid) *out = &_timers;
        if (service == ISettingService::iid) *out = &_settings;
        if (service == IStatDat::iid) *out = &_statistics;
        if (service == ISpeedLimitService::iid) *out = &_speed_limit;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    HRESULT RegisterService(const IID&, IUnknown* object) override {
        dispatcher = query<IDownloadDispatcher2>(*object);
        return S_OK;
    }
    HRESULT UnregisterService(const IID&) override {
        dispatcher.reset();
        return S_OK;
    }
    HRESULT AdviseEvents(IQuarrowEvents*) override { return S_OK; }
    HRESULT UnadviseEvents(IQuarrowEvents*) override { return S_OK; }
    HRESULT CreateObject(const CLSID&, const IID&, void**) override { return E_NOTIMPL; } // only for statistics

private:
    timers _timers;
    settings _settings;
    empty_store<IStatDat> _statistics;
    no_speed_limit _speed_limit;
};

bool start_and_stop(void* module) {
    const auto get_class_object = reinterpret_cast<DllGetClassObject_function>(dlsym(module, "DllGetClassObject"));
    engine root;
    com_ptr<IClassFactory> factory;
    com_ptr<IQuarrowPlugin> plugin;
    if (FAILED(get_class_object(CLSID_DispatcherMain, IClassFactory::iid, factory.put_void())) ||
        FAILED(factory->CreateInstance(nullptr, IQuarrowPlugin::iid, plugin.put_void())) || FAILED(plugin->Init(&root)))
        return false;

    // From here on, `root.dispatcher->CreateDispatcherBridge` makes the bridge of each task.
    u32 speed = 0;
    const bool answers = root.dispatcher && root.dispatcher->GetTotalSpeed(&speed) == S_OK;
    return plugin->Uninit() == S_OK && answers;
}

} // namespace

int main() {
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL); // unconfigured, it would log at DEBUG

    void* module = dlopen(MODULE_PATH, RTLD_NOW);
    if (module == nullptr) {
        std::cerr << dlerror() << '\n';
        return 1;
    }
    const auto can_unload_now = reinterpret_cast<DllCanUnloadNow_function>(dlsym(module, "DllCanUnloadNow"));
    if (!start_and_stop(module) || can_unload_now() != S_OK) {
        std::cerr << "rangeherd did not start and stop cleanly\n";
        return 1;
    }
    std::cout << "rangeherd started and stopped\n";
    return dlclose(module);
}
