#pragma once

#include "dispatcher/core/com/UnknownBase.h"

#include <rangeherd/plugin.h>
#include <rangeherd/services.h>

namespace rangeherd {

class global_dispatcher;

// The module's one creatable class. It starts and stops all process-wide objects, and is the dispatcher service.
class CDispatcherMain final : public multi_thread_com_object<IQuarrowPlugin, IQuarrowEvents, IDownloadDispatcher2,
                                                             ISettingEvents, IStatObject> {
public:
    CDispatcherMain() : basic_com_object("CDispatcherMain") { ++live_objects; }
    ~CDispatcherMain() override { --live_objects; }
    CDispatcherMain(const CDispatcherMain&) = delete;
    CDispatcherMain& operator=(const CDispatcherMain&) = delete;

    // The process-wide objects are one set, so the factory makes a second object only after the first is gone.
    static bool exists() { return live_objects > 0; }

    HRESULT RANGEHERD_CALL GetPluginObject(void** out) override;
    HRESULT RANGEHERD_CALL Init(IUnknown* host) override;
    HRESULT RANGEHERD_CALL Uninit() override;
    HRESULT RANGEHERD_CALL DumpStatus() override;

    HRESULT RANGEHERD_CALL OnRegister(u32, u32) override;
    HRESULT RANGEHERD_CALL OnUnregister(u32, u32) override;
    HRESULT RANGEHERD_CALL OnAfterStartAsynFrameThread() override;
    HRESULT RANGEHERD_CALL OnBeforeStopAsynFrameThread() override;

    HRESULT RANGEHERD_CALL CreateDispatcherBridge(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                                                  IUncompleteRangesGetter* needed, ITaskInfoForDispatcher* info,
                                                  IDispatcherBridge** out) override;
    HRESULT RANGEHERD_CALL GetTotalSpeed(u32* out) override;
    HRESULT RANGEHERD_CALL SetMaxConnectionCount(u32 count) override;
    HRESULT RANGEHERD_CALL SetSynConnectionLimit(u32 count) override;
    HRESULT RANGEHERD_CALL SetMaxTcpConnectionCount(u32 count) override;
    HRESULT RANGEHERD_CALL SetMaxUdtConnectionCount(u32 count) override;

    HRESULT RANGEHERD_CALL OnInt64Changed(string_ref section, string_ref key, i64 old_value, i64 new_value) override;
    HRESULT RANGEHERD_CALL OnBoolChanged(string_ref, string_ref, u32, u32) override { return S_OK; }
    HRESULT RANGEHERD_CALL OnStringChanged(string_ref, string_ref, string_ref, string_ref) override { return S_OK; }

    HRESULT RANGEHERD_CALL GetName(IStringSetter* out) override;
    HRESULT RANGEHERD_CALL GetStatData(void** out) override;

private:
    // Init's own references, which it gives back last, in the order speed limit, settings, statistics store.
    struct local_services {
        com_ptr<IStatDat> statistics;
        com_ptr<ISettingService> settings;
        com_ptr<ISpeedLimitService> speed_limit;
    };

    bool hold_host_services(local_services& services);
    // Answers the settings service that it asked for, so that the caller gives it back last.
    com_ptr<ISettingService> unsubscribe();
    HRESULT set_global(void (global_dispatcher::*setter)(u32), u32 value) const;

    com_ptr<IQuarrowHost> _host_ptr;
    com_ptr<IAsynTimerService> _timer_service_ptr;
    bool _is_running = false;

    static inline int live_objects = 0;
};

} // namespace rangeherd
