#pragma once

#include "dispatcher/core/com/UnknownBase.h"

#include <rangeherd/debug_console.h>

#include <memory>
#include <vector>

namespace rangeherd {

// Borrowed. Until one is set, consoles publish nothing.
void set_debug_console_registry(IDebugConsoleRegistry* registry);

class CDebugConsoleObject;

// The base of a console. It is published in the registry for as long as it lives.
class debug_console_sub {
public:
    explicit debug_console_sub(std::string registration_name);
    debug_console_sub(const debug_console_sub&) = delete;
    debug_console_sub& operator=(const debug_console_sub&) = delete;
    virtual ~debug_console_sub();

    virtual std::string name();
    virtual std::string commands(const std::vector<std::string>& arguments);
    virtual std::string help();
    virtual std::string execute(const std::string& command);

private:
    std::string _registration_name;
    com_ptr<CDebugConsoleObject> _published;
};

// A console as the host sees it.
class CDebugConsoleObject final : public com_object<IDebugConsoleObject> {
public:
    CDebugConsoleObject();
    ~CDebugConsoleObject() override;

    static u32 live_count();

    // Each replaces the console before it, and deletes that if it was owned.
    void attach(debug_console_sub* borrowed);
    void attach(std::unique_ptr<debug_console_sub> owned);

    HRESULT RANGEHERD_CALL GetName(IStringSetter* out) override;
    HRESULT RANGEHERD_CALL GetCommands(u32 count, const string_ref* arguments, IStringSetter* out) override;
    HRESULT RANGEHERD_CALL GetHelp(IStringSetter* out) override;
    HRESULT RANGEHERD_CALL Execute(string_ref command, IStringSetter* out) override;

private:
    debug_console_sub* _console = nullptr;
    std::unique_ptr<debug_console_sub> _owned;
};

} // namespace rangeherd
