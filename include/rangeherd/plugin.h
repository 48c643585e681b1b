// The module's one class and the dispatcher service that it registers with the engine.
#pragma once

#include <rangeherd/bridge.h>
#include <rangeherd/task.h>

namespace rangeherd {

inline constexpr CLSID CLSID_DispatcherMain = make_guid("{790987D5-8ACC-4383-9005-E35F0B59F9FD}");
inline constexpr GUID LIBID_rangeherd = make_guid("{CB7DF97C-662D-4DF1-A87B-E5F64C18C5C4}");

// The module's exports of these names.
using DllGetClassObject_function = HRESULT(RANGEHERD_CALL*)(const CLSID& clsid, const IID& wanted, void** out);
using DllCanUnloadNow_function = HRESULT(RANGEHERD_CALL*)();

struct IQuarrowPlugin : IUnknown {
    static constexpr IID iid = make_guid("{D2D3CA33-E582-49E9-83D8-A7CBAC3BB187}");

    // 3: Always delivers null.
    virtual HRESULT RANGEHERD_CALL GetPluginObject(void** out) = 0;
    // 4: Starts the module. `host` is the engine's IQuarrowHost. E_FAIL when one of the four services is missing.
    virtual HRESULT RANGEHERD_CALL Init(IUnknown* host) = 0;
    // 5: Stops the module. Every bridge must have been released.
    virtual HRESULT RANGEHERD_CALL Uninit() = 0;
    // 6: Logs the number of live bridges and answers S_FALSE.
    virtual HRESULT RANGEHERD_CALL DumpStatus() = 0;
};

// Registered with the engine under this identifier. Outside Init..Uninit every method answers E_FAIL.
struct IDownloadDispatcher : IUnknown {
    static constexpr IID iid = make_guid("{91453857-E5CB-4C2F-B0C5-74F961850055}");

    // 3: Makes the bridge of a new task. The caller gets the only reference.
    virtual HRESULT RANGEHERD_CALL CreateDispatcherBridge(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                                                          IUncompleteRangesGetter* needed, ITaskInfoForDispatcher* info,
                                                          IDispatcherBridge** out) = 0;
    // 4: Bytes per second over all tasks.
    virtual HRESULT RANGEHERD_CALL GetTotalSpeed(u32* out) = 0;
    // 5: The limit of connections over all tasks. Stored, not applied.
    virtual HRESULT RANGEHERD_CALL SetMaxConnectionCount(u32 count) = 0;
    // 6: The limit of half-open connections. Stored, not applied.
    virtual HRESULT RANGEHERD_CALL SetSynConnectionLimit(u32 count) = 0;
};

struct IDownloadDispatcher2 : IDownloadDispatcher {
    using extends = IDownloadDispatcher;
    static constexpr IID iid = make_guid("{8A650357-E005-4DD4-A617-3386EF942B28}");

    // 7: The budget of TCP connections to peers. It acts only beside a UDT budget.
    virtual HRESULT RANGEHERD_CALL SetMaxTcpConnectionCount(u32 count) = 0;
    // 8: The budget of UDT connections to peers.
    virtual HRESULT RANGEHERD_CALL SetMaxUdtConnectionCount(u32 count) = 0;
};

} // namespace rangeherd
