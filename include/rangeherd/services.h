// What an engine offers the module as a whole, with the sinks through which those services call back.
#pragma once

#include <rangeherd/setters.h>

namespace rangeherd {

// Implemented by the module, which only logs these.
struct IQuarrowEvents : IUnknown {
    static constexpr IID iid = make_guid("{AB2CD54D-2BCB-41C8-9757-99B43F202024}");

    // 3: Something was registered with the engine.
    virtual HRESULT RANGEHERD_CALL OnRegister(u32, u32) = 0;
    // 4: Something was unregistered.
    virtual HRESULT RANGEHERD_CALL OnUnregister(u32, u32) = 0;
    // 5: The engine's working thread has started.
    virtual HRESULT RANGEHERD_CALL OnAfterStartAsynFrameThread() = 0;
    // 6: The engine's working thread is about to stop.
    virtual HRESULT RANGEHERD_CALL OnBeforeStopAsynFrameThread() = 0;
};

// The engine's root object, handed to IQuarrowPlugin::Init.
struct IQuarrowHost : IUnknown {
    // 3: Subscribes to the engine's plug-in events.
    virtual HRESULT RANGEHERD_CALL AdviseEvents(IQuarrowEvents* sink) = 0;
    // 4: Ends that subscription.
    virtual HRESULT RANGEHERD_CALL UnadviseEvents(IQuarrowEvents* sink) = 0;
    RANGEHERD_RESERVED(5)
    RANGEHERD_RESERVED(6)
    RANGEHERD_RESERVED(7)
    // 8: Publishes `object` as the service of that identifier.
    virtual HRESULT RANGEHERD_CALL RegisterService(const IID& service, IUnknown* object) = 0;
    // 9: Withdraws the service.
    virtual HRESULT RANGEHERD_CALL UnregisterService(const IID& service) = 0;
    // 10: Delivers the service's interface of that identifier, with a reference.
    virtual HRESULT RANGEHERD_CALL QueryService(const IID& service, void** out) = 0;
    RANGEHERD_RESERVED(11)
    // 12: Makes a new object of the class. The module asks only for CLSID_HostData.
    virtual HRESULT RANGEHERD_CALL CreateObject(const CLSID& clsid, const IID& wanted, void** out) = 0;
};

// Implemented by the module.
struct IAsynTimerEvents : IUnknown {
    static constexpr IID iid = make_guid("{066765B7-E6C5-4A3C-BB69-E75AA440946F}");

    // 3: The timer of that id is due.
    virtual HRESULT RANGEHERD_CALL OnTimer(u32 id) = 0;
};

struct IAsynTimerService : IUnknown {
    static constexpr IID iid = make_guid("{ECB1468E-DF17-4BAA-9105-84FC292F4B61}");

    RANGEHERD_RESERVED(3)
    RANGEHERD_RESERVED(4)
    // 5: Calls the sink after `period_ms`; again and again when `flag` is 1. The module sets id 0 on two sinks, so
    //    key timers by sink and id. It never sets a timer that is live.
    virtual HRESULT RANGEHERD_CALL SetTimer(IAsynTimerEvents* sink, u32 id, u32 period_ms, u32 flag) = 0;
    // 6: Stops one timer of the sink.
    virtual HRESULT RANGEHERD_CALL KillTimer(IAsynTimerEvents* sink, u32 id) = 0;
    // 7: Stops all timers of the sink.
    virtual HRESULT RANGEHERD_CALL KillTimers(IAsynTimerEvents* sink) = 0;
};

// Values by section and key. Reading one that is not there fails, and the module takes its default.
struct ISettingRoot : IUnknown {
    // 3: Stores an integer.
    virtual HRESULT RANGEHERD_CALL SetInt64(string_ref section, string_ref key, i64 value) = 0;
    // 4: Reads an integer.
    virtual HRESULT RANGEHERD_CALL GetInt64(string_ref section, string_ref key, i64* out) = 0;
    // 5: Stores a boolean.
    virtual HRESULT RANGEHERD_CALL SetBool(string_ref section, string_ref key, u32 value) = 0;
    // 6: Reads a boolean. Only 1 counts as true.
    virtual HRESULT RANGEHERD_CALL GetBool(string_ref section, string_ref key, u32* out) = 0;
    // 7: Stores a string.
    virtual HRESULT RANGEHERD_CALL SetString(string_ref section, string_ref key, string_ref value) = 0;
    // 8: Reads a string.
    virtual HRESULT RANGEHERD_CALL GetString(string_ref section, string_ref key, IStringSetter* out) = 0;
};

// Implemented by the module, which acts on integers of the section "env" only.
struct ISettingEvents : IUnknown {
    static constexpr IID iid = make_guid("{5A192880-F1E6-4F9C-A3AB-1EBAC221895F}");

    // 3: An integer setting has changed.
    virtual HRESULT RANGEHERD_CALL OnInt64Changed(string_ref section, string_ref key, i64 old_value, i64 new_value) = 0;
    // 4: A boolean setting has changed.
    virtual HRESULT RANGEHERD_CALL OnBoolChanged(string_ref section, string_ref key, u32 old_value, u32 new_value) = 0;
    // 5: A string setting has changed.
    virtual HRESULT RANGEHERD_CALL OnStringChanged(string_ref section, string_ref key, string_ref old_value,
                                                   string_ref new_value) = 0;
};

struct ISettingService : ISettingRoot {
    static constexpr IID iid = make_guid("{30A29138-545F-4CFA-BC75-94352DA5A566}");

    // 9: Subscribes to changes.
    virtual HRESULT RANGEHERD_CALL Advise(ISettingEvents* sink) = 0;
    // 10: Ends that subscription.
    virtual HRESULT RANGEHERD_CALL Unadvise(ISettingEvents* sink) = 0;
};

// The statistics store. Its values outlive the process.
struct IStatDat : ISettingRoot {
    static constexpr IID iid = make_guid("{2C0AB158-B601-46DD-B00A-CE3A3040EB67}");
};

struct ISpeedLimitService : IUnknown {
    static constexpr IID iid = make_guid("{00C8A828-7FBF-4AFB-84A6-FD0BD0336624}");

    RANGEHERD_RESERVED(3)
    // 4: The download limit over all tasks in bytes per second. All ones, or a failure, means none.
    virtual HRESULT RANGEHERD_CALL GetSpeedLimit(u32* out) = 0;
};

inline constexpr CLSID CLSID_HostData = make_guid("{2CDAD45E-494F-41D1-A1BD-AE5A9797E629}");

// A node of a tree of named values.
struct IHostData : IUnknown {
    static constexpr IID iid = make_guid("{93BAD8F6-48DB-4FC8-8508-6B99CB17A997}");

    // 3: Names the node.
    virtual HRESULT RANGEHERD_CALL SetName(string_ref name) = 0;
    RANGEHERD_RESERVED(4)
    // 5: Stores an integer.
    virtual HRESULT RANGEHERD_CALL SetInt64(string_ref key, i64 value) = 0;
    // 6: Reads an integer; fails when there is none.
    virtual HRESULT RANGEHERD_CALL GetInt64(string_ref key, i64* out) = 0;
    // 7: Stores a string.
    virtual HRESULT RANGEHERD_CALL SetString(string_ref key, string_ref value) = 0;
    // 8: Reads a string; fails when there is none.
    virtual HRESULT RANGEHERD_CALL GetString(string_ref key, IStringSetter* out) = 0;
    // 9: Stores a child node, which is never null.
    virtual HRESULT RANGEHERD_CALL SetChild(string_ref key, IHostData* child) = 0;
    // 10: Delivers a child node with a reference; fails when there is none.
    virtual HRESULT RANGEHERD_CALL GetChild(string_ref key, IHostData** out) = 0;
    // 11: The whole tree as text, in a form of the engine's choice.
    virtual HRESULT RANGEHERD_CALL ToText(IStringSetter* out) = 0;
    RANGEHERD_RESERVED(12)
    // 13: Copies the name, values and children into `destination`.
    virtual HRESULT RANGEHERD_CALL CopyTo(IHostData* destination) = 0;
    // 14: Empties the node.
    virtual HRESULT RANGEHERD_CALL Clear() = 0;
};

// Optional.
struct IStatUploadService : IUnknown {
    static constexpr IID iid = make_guid("{772D1C1A-319C-4433-9DCE-2499CCBC503A}");

    RANGEHERD_RESERVED(3)
    RANGEHERD_RESERVED(4)
    RANGEHERD_RESERVED(5)
    RANGEHERD_RESERVED(6)
    RANGEHERD_RESERVED(7)
    // 8: Takes the statistics tree of a finished task.
    virtual HRESULT RANGEHERD_CALL UploadStat(string_ref name, IHostData* data) = 0;
};

// Implemented by the module ("total_download_bytes") and, optionally, by pipes ("ip").
struct IStatObject : IUnknown {
    static constexpr IID iid = make_guid("{44396E3B-BD1E-4CEC-B2DD-7F926D82A557}");

    // 3: The name of these statistics.
    virtual HRESULT RANGEHERD_CALL GetName(IStringSetter* out) = 0;
    // 4: Delivers the figures as an IHostData, with a reference.
    virtual HRESULT RANGEHERD_CALL GetStatData(void** out) = 0;
    // 5: Has no effect.
    virtual HRESULT RANGEHERD_CALL reserved_5(u32, u32, u32, u32, u32, u32) { return S_OK; }
};

} // namespace rangeherd
