// Consoles through which a developer looks into a running process. The module publishes none of its own.
#pragma once

#include <rangeherd/setters.h>

namespace rangeherd {

// Implemented by the module. Once its console is gone, every method answers E_FAIL.
struct IDebugConsoleObject : IUnknown {
    static constexpr IID iid = make_guid("{52EBF4BD-B9C3-4826-807A-620E5325C654}");

    // 3: The console's name.
    virtual HRESULT RANGEHERD_CALL GetName(IStringSetter* out) = 0;
    // 4: The commands that the console offers for these arguments.
    virtual HRESULT RANGEHERD_CALL GetCommands(u32 count, const string_ref* arguments, IStringSetter* out) = 0;
    // 5: The help text.
    virtual HRESULT RANGEHERD_CALL GetHelp(IStringSetter* out) = 0;
    // 6: Runs a command and delivers its output.
    virtual HRESULT RANGEHERD_CALL Execute(string_ref command, IStringSetter* out) = 0;
};

// Implemented by the engine.
struct IDebugConsoleRegistry : IUnknown {
    // 3: Publishes a console under that name.
    virtual HRESULT RANGEHERD_CALL Register(string_ref name, IDebugConsoleObject* console) = 0;
    // 4: Withdraws it.
    virtual HRESULT RANGEHERD_CALL Unregister(string_ref name, IDebugConsoleObject* console) = 0;
};

} // namespace rangeherd
