// The module as the engine sees it.
#pragma once

#include "host/objects/engine.h"
#include "platform/module.h"

#include <rangeherd/plugin.h>

namespace rangeherd::host {

struct entry_points {
    DllGetClassObject_function get_class_object = nullptr;
    DllCanUnloadNow_function can_unload_now = nullptr;
};

// The module cannot be loaded or started.
struct module_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A module that stays loaded while this object lives.
class module_file {
public:
    // Throws `module_error`.
    explicit module_file(const std::string& path);

    entry_points entries() const { return _entries; }

private:
    std::unique_ptr<void, void (*)(platform::module_handle)> _handle;
    entry_points _entries;
};

// The module's one object, from its creation to the check of what it leaves behind.
class plugin {
public:
    // Creates the object through its class factory. Throws `module_error`.
    plugin(engine& its_engine, entry_points entries);
    plugin(const plugin&) = delete;
    plugin& operator=(const plugin&) = delete;
    ~plugin() { finish(); }

    // The module reads most of its settings here.
    HRESULT init();
    // Every bridge must have been released.
    HRESULT uninit();

    // Calls Uninit if that is due, releases the object, and reports to the engine all that is left behind.
    void finish();

    // Empty when the module refuses.
    com_ptr<IDispatcherBridge> create_bridge(task& download);

    IQuarrowPlugin& object() const { return *_object; }
    // From `init` to `uninit`.
    IDownloadDispatcher2& dispatcher() const { return *_dispatcher; }

private:
    engine& _engine;
    entry_points _entries;
    com_ptr<IQuarrowPlugin> _object;
    com_ptr<IDownloadDispatcher2> _dispatcher;
};

} // namespace rangeherd::host
