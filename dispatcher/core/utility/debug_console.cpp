#include "dispatcher/core/utility/debug_console.h"

#include "dispatcher/core/base/text.h"
#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/core/com/setters.h"

#include <span>

namespace rangeherd {
namespace {

IDebugConsoleRegistry* console_registry = nullptr;
u32 live_console_objects = 0;

HRESULT answer(const std::string& text, IStringSetter* out) {
    if (out == nullptr) return E_POINTER;
    deliver(text, *out);
    return S_OK;
}

} // namespace

void set_debug_console_registry(IDebugConsoleRegistry* registry) { console_registry = registry; }

debug_console_sub::debug_console_sub(std::string registration_name) : _registration_name(std::move(registration_name)) {
    if (console_registry == nullptr) return;
    _published = make_com<CDebugConsoleObject>();
    _published->attach(this);
    console_registry->Register(_registration_name, _published.get());
}

debug_console_sub::~debug_console_sub() {
    if (!_published) return;
    if (console_registry != nullptr) console_registry->Unregister(_registration_name, _published.get());
    // The host may keep its reference for longer.
    _published->attach(nullptr);
}

std::string debug_console_sub::name() { return concat(static_cast<const void*>(this)); }

std::string debug_console_sub::commands(const std::vector<std::string>& /*arguments*/) {
    return "the guy is too lazy to write commands";
}

std::string debug_console_sub::help() { return "the guy is too lazy to write help."; }

std::string debug_console_sub::execute(const std::string& /*command*/) { return {}; }

CDebugConsoleObject::CDebugConsoleObject() : basic_com_object("CDebugConsoleObject") { ++live_console_objects; }

CDebugConsoleObject::~CDebugConsoleObject() { --live_console_objects; }

u32 CDebugConsoleObject::live_count() { return live_console_objects; }

void CDebugConsoleObject::attach(debug_console_sub* borrowed) {
    _console = borrowed;
    _owned.reset();
}

void CDebugConsoleObject::attach(std::unique_ptr<debug_console_sub> owned) {
    _console = owned.get();
    _owned = std::move(owned);
}

HRESULT CDebugConsoleObject::GetName(IStringSetter* out) try {
    return _console != nullptr ? answer(_console->name(), out) : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDebugConsoleObject::GetCommands(u32 count, const string_ref* arguments, IStringSetter* out) try {
    if (_console == nullptr) return E_FAIL;
    if (!is_sound_array(count, arguments)) return E_INVALIDARG;
    const std::span listed(arguments, count);
    if (!std::all_of(listed.begin(), listed.end(), is_sound_text)) return E_INVALIDARG;
    std::vector<std::string> texts;
    for (const string_ref& argument : std::span(arguments, count)) texts.emplace_back(argument.view());
    return answer(_console->commands(texts), out);
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDebugConsoleObject::GetHelp(IStringSetter* out) try {
    return _console != nullptr ? answer(_console->help(), out) : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDebugConsoleObject::Execute(string_ref command, IStringSetter* out) try {
    if (!is_sound_text(command)) return E_INVALIDARG;
    return _console != nullptr ? answer(_console->execute(std::string(command.view())), out) : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

} // namespace rangeherd
