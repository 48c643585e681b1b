/*
 * Plays the engine to the module as a fuzz script dictates, and aborts with a message at the first
 * broken promise. run looks each command up in the verb table and performs it, and the hooks on a
 * source's callbacks let commands kept by "inside" run while a module call is still in progress.
 * The heap is checked after every command performed. At the end, finish releases bridges before it
 * stops the plugin objects, then reports whatever violations the engines have gathered. Nested
 * runs share _depth and _is_ending, which limit them, and _doing, which names the command for
 * messages.
 */
#include "tests/fuzz/hostile_host.h"

#include "dispatcher/plugin/exports.h"

#include <rangeherd/broken_invariant.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

namespace rangeherd::fuzz {
namespace {

// Both plugin objects are built from these same two functions, so they live in one copy of the
// module.
constexpr host::entry_points linked_module{DllGetClassObject, DllCanUnloadNow};

// A kept command may cause another module call and so start more kept commands. react starts none
// once four runs are nested.
constexpr int max_depth = 4;
// Enough for any script, and small, since every run makes a new engine.
constexpr std::size_t engine_room = 2048;

} // namespace

// Callers count on this not returning: start, for one, dereferences the service right after
// testing it.
void finding(const std::string& what) {
    std::fprintf(stderr, "\n==== finding: %s\n", what.c_str());
    __sanitizer_print_stack_trace();
    std::abort();
}

HRESULT task_faces::GetErrorRanges(IRangesSetter* out) {
    // take_null clears the count it returns, so a null answer is given once and the next call
    // reaches the real task. A count of 0 is the same as no request.
    if (const u32 count = take_null(errors)) return out->SetRanges(count, nullptr);
    return task.GetErrorRanges(out);
}

HRESULT task_faces::CanCorrectRange(u64 pos, u64 length, IDataPipe* pipe, u32* out) {
    return task.CanCorrectRange(pos, length, pipe, out);
}

HRESULT task_faces::GetCorrectProcessInfo(range error_range, ICorrectProcessInfoSetter* out) {
    if (const u32 count = take_null(correction)) return out->SetCorrectProcessInfo(count, nullptr, {count, nullptr});
    return task.GetCorrectProcessInfo(error_range, out);
}

HRESULT task_faces::GetPriorityRanges(IRangesSetter* out) {
    if (const u32 count = take_null(priority)) return out->SetRanges(count, nullptr);
    return task.GetPriorityRanges(out);
}

HRESULT task_faces::GetUncompleteRanges(IRangesSetter* out, u64* file_size) {
    // The file size stays the task's own even in this answer, so only the array is at odds with
    // its count.
    if (const u32 count = take_null(needed)) {
        *file_size = task.file_size;
        return out->SetRanges(count, nullptr);
    }
    return task.GetUncompleteRanges(out, file_size);
}

HRESULT task_faces::GetTaskUrl(IStringSetter* out) {
    if (const u32 count = take_null(url)) return out->SetString(count, nullptr);
    return task.GetTaskUrl(out);
}

// Another plugin object in the same process, with an engine of its own.
struct hostile_host::second_plugin {
    explicit second_plugin(u32 start_tick) : engine(start_tick, engine_room) {}

    // Declared first and so destroyed last, after the bridge, the dispatcher and the plugin that
    // work with it.
    host::engine engine;
    // Empty until the engine exists, and left empty when the factory refuses the object.
    std::optional<host::plugin> plugin;
    com_ptr<IDownloadDispatcher2> dispatcher;
    com_ptr<IDispatcherBridge> bridge;
};

hostile_host::hostile_host()
    : _engine(host::engine::default_start_tick, engine_room), _plugin(_engine, linked_module) {}

// Defined here because the unique_ptr to second_plugin needs the complete type to delete it.
hostile_host::~hostile_host() = default;

void hostile_host::run(std::span<const command> script) {
    try {
        perform(script);
        // The shutdown is inside the try too, so an exception thrown while the module stops is
        // also a finding.
        _doing = "the engine's end";
        finish();
    } catch (const broken_invariant& broken) {
        finding("a broken invariant without a listed mistake, in " + _doing + ": " + broken.what());
    } catch (const std::exception& escaped) {
        finding("an exception out of the module, in " + _doing + ": " + escaped.what());
    }
}

void hostile_host::perform(std::span<const command> script) {
    for (std::size_t at = 0; at < script.size(); ++at) {
        const command& step = script[at];
        // "inside CALL COUNT": the next COUNT commands run inside the next such call of the module.
        if (step.word == "inside") {
            // The count is cut to what is left of the script: at index 2 of 4 commands, "inside 7
            // 5" keeps just 1. The call number wraps around the six calls, so 7 means 1, which is
            // open.
            const std::size_t count = std::min<std::size_t>(step.at(1), script.size() - at - 1);
            auto& later = _inside.at(step.below(0, _inside.size()));
            // Replaces what was kept for that call before; a count of 0 clears it.
            later.assign(script.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         script.begin() + static_cast<std::ptrdiff_t>(at + 1 + count));
            // Steps over the kept commands, which would otherwise also run now. The loop's own
            // increment passes "inside" itself.
            at += count;
            continue;
        }
        perform(step);
    }
}

void hostile_host::perform(const command& step) {
    // A word that matches no verb does nothing, so any input is a valid script.
    for (const verb& each : verbs()) {
        if (each.word != step.word) continue;
        // When the action throws, _doing is not put back, so the message in run names the
        // innermost command in hand.
        const std::string outer = std::exchange(_doing, describe(step));
        (this->*each.act)(step);
        check_heap();
        _doing = outer;
        return;
    }
}

void hostile_host::react(inside call) {
    auto& later = _inside.at(static_cast<std::size_t>(call));
    if (later.empty() || _depth == max_depth || _is_ending) return;
    // Emptied before the run, so the same call made by one of these steps does not repeat them.
    // The local copy also stays valid if a nested "inside" fills the slot again.
    const std::vector<command> steps = std::exchange(later, {});
    ++_depth;
    perform(steps);
    --_depth;
}

void hostile_host::finish() {
    // Set before anything is released, since a release may call back and no kept command should
    // then run on objects being torn down.
    _is_ending = true;
    if (_second) {
        _second->bridge.reset();
        // The dispatcher is held only while the object is started, so Uninit is skipped for one
        // that never started or that "second 2" has stopped.
        if (_second->dispatcher) check("Uninit of the second object", _second->plugin->object().Uninit());
        _second->dispatcher.reset();
        if (_second->plugin) _second->plugin->finish();
        // The module as a whole may unload only once the first object is gone too, which the first engine checks.
        std::erase(_second->engine.violations, "DllCanUnloadNow does not answer S_OK");
        for (const std::string& violation : _second->engine.violations) finding("second engine: " + violation);
        // Must precede the end of the first plugin, whose unload check covers the whole module.
        _second.reset();
    }
    for (fuzz_task& each : _tasks) each.bridge.reset();
    if (_dispatcher) {
        _dispatcher.reset();
        const HRESULT result = _plugin.object().Uninit();
        // Stricter than check, which would accept a documented failure: with every bridge gone
        // only S_OK will do.
        if (result != S_OK) finding("Uninit after every bridge answers " + std::to_string(result));
    }
    _plugin.finish();
    for (const fuzz_task& each : _tasks) {
        if (each.faces.references() != 0) _engine.report("a reference left on a task's objects");
    }
    for (const std::string& violation : _engine.violations) finding(violation);
}

// A documented failure passes as well as a success, so callers that need the result must still
// test it.
void hostile_host::check(const char* call, HRESULT result) const {
    for (const HRESULT documented : {S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_POINTER, E_NOTIMPL, E_NOINTERFACE,
                                     E_OUTOFMEMORY, E_ILLEGAL_METHOD_CALL, E_FILE_TOO_LARGE}) {
        if (result == documented) return;
    }
    finding(std::string(call) + " answers the undocumented " + std::to_string(result) + ", in " + _doing);
}

void hostile_host::check_heap() const {
    // Counts the whole process, the simulated engine included. The bound of 3 << 29 bytes is 1536
    // MiB in the message's unit.
    const std::size_t live = __sanitizer_get_current_allocated_bytes();
    if (live > heap_bound) finding("the heap holds " + std::to_string(live >> 20) + " MiB after " + _doing);
}

// Does nothing when already started. A documented failure of Init is no finding; it gives false
// and leaves _dispatcher empty.
bool hostile_host::start() {
    if (_dispatcher) return true;
    const HRESULT result = _plugin.object().Init(&_engine);
    check("Init", result);
    if (FAILED(result)) return false;
    com_ptr<IDownloadDispatcher> service;
    // Init hands back no dispatcher: the module registers it with the engine as a service, and it
    // is fetched from there.
    _engine.QueryService(IDownloadDispatcher::iid, service.put_void());
    if (!service) finding("Init succeeds and registers no dispatcher");
    _dispatcher = query<IDownloadDispatcher2>(*service);
    return true;
}

fuzz_task* hostile_host::current() {
    if (_current >= _tasks.size() || !_tasks[_current].bridge) return nullptr;
    return &_tasks[_current];
}

host::pipe* hostile_host::pipe_at(u64 place) {
    std::vector<host::pipe*> attached;
    for (host::pipe& each : _engine.pipes.all()) {
        if (each.is_attached()) attached.push_back(&each);
    }
    // Any number picks a pipe: with 3 attached, place 7 gives index 1. The same place may mean
    // another pipe once one attaches or detaches.
    return attached.empty() ? nullptr : attached[place % attached.size()];
}

std::vector<host::resource*> hostile_host::sources_of(const fuzz_task& task) {
    std::vector<host::resource*> found;
    for (host::resource& each : _engine.resources.all()) {
        // Compared by address, as faces.task refers to the engine's own task object.
        if (&each.owner == &task.faces.task) found.push_back(&each);
    }
    return found;
}

host::resource* hostile_host::source_at(const fuzz_task& task, u64 place) {
    const std::vector<host::resource*> found = sources_of(task);
    return found.empty() ? nullptr : found[place % found.size()];
}

// Null once the engine has released the pipe's bridge.
fuzz_task* hostile_host::task_of(const host::pipe& pipe) {
    for (fuzz_task& each : _tasks) {
        if (&each.faces.task == &pipe.source.owner) return each.bridge ? &each : nullptr;
    }
    return nullptr;
}

// Every call of the module inside which the engine may call back can run the commands kept for it.
void hostile_host::hook(host::resource& source) {
    source.on_create_pipe = [this](host::pipe&) {
        // A full engine answers no more pipes, which a real one may do at any time.
        if (!has_room()) {
            for (host::resource& each : _engine.resources.all()) each.refuses_pipes = true;
        }
        react(inside::create_pipe);
    };
    source.on_close_pipe = [this](host::pipe&) { react(inside::close_pipe); };
    source.on_abandon = [this](host::resource&) { react(inside::abandon); };
    source.new_pipes.on_open = [this](host::pipe& pipe) {
        // The event comes before the kept commands, so these run once the module has been told of
        // the opening, yet still inside its call.
        pipe.raise(&IDataPipeEvents::notify_open);
        react(inside::open);
    };
    source.new_pipes.on_close = [this](host::pipe& pipe) {
        pipe.raise(&IDataPipeEvents::notify_close);
        react(inside::close);
    };
    source.new_pipes.on_change_ranges = [this](host::pipe&) { react(inside::change_ranges); };
}

bool hostile_host::has_room() const {
    const auto live = std::count_if(_engine.pipes.all().begin(), _engine.pipes.all().end(),
                                    [](const host::pipe& each) { return !each.is_spent(); });
    // Spent pipes do not count. With a room of 2048 this is true at 1023 live pipes and false at
    // 1024.
    return static_cast<std::size_t>(live) < engine_room / 2;
}

bool hostile_host::is_cheap_or_refused(u64 size, u32 block_size) {
    // With a block size of 0, 2^33 bytes make 65536 blocks and pass, 2^34 make 131072 and do not,
    // and 2^43 make 2^26, above the bound, and pass again. The division rounds down, so a short
    // last block is not counted.
    const u64 blocks = size / (block_size > 1 ? block_size : default_block_size);
    return blocks <= large_blocks || blocks > block_bound;
}

// The task's bridge must be held, as it is used without a test.
void hostile_host::dispatch_whole_file(fuzz_task& task) {
    const std::vector<range> whole{task.faces.task.whole_file()};
    check("DispatchRanges", task.bridge->DispatchRanges(host::as_array(whole)));
}

// "second WHICH": another plugin object with an engine of its own. 0 makes it, with a task of one server; 1
// releases that task's bridge; 2 stops it; 3 lets its timers run.
void hostile_host::second(const command& step) {
    const u32 which = step.below(0, 4);
    if (which == 0 && !_second) {
        _second = std::make_unique<second_plugin>(_engine.timers.tick());
        try {
            _second->plugin.emplace(_second->engine, linked_module);
        } catch (const host::module_error&) {
            return; // the factory may refuse a second object
        }
    }
    // After a refusal _second stays set without a plugin, so every later "second" ends here and
    // none asks the factory again.
    if (!_second || !_second->plugin) return;
    second_plugin& other = *_second;
    switch (which) {
    case 0: return start_second(other);
    case 1: return other.bridge.reset();
    case 2:
        if (!other.dispatcher) return;
        // The plugin object is kept, so a later "second 0" can start it again with another Init.
        other.dispatcher.reset();
        return check("Uninit of the second object", other.plugin->object().Uninit());
    default: other.engine.advance(2000);
    }
}

void hostile_host::start_second(second_plugin& other) {
    if (other.dispatcher) return;
    const HRESULT result = other.plugin->object().Init(&other.engine);
    check("Init of the second object", result);
    if (FAILED(result)) return;
    com_ptr<IDownloadDispatcher> service;
    other.engine.QueryService(IDownloadDispatcher::iid, service.put_void());
    if (!service) finding("Init of the second object succeeds and registers no dispatcher");
    other.dispatcher = query<IDownloadDispatcher2>(*service);
    host::task& download = other.engine.add_task(u64{1} << 20);
    host::resource& server = download.add_resource(host::kinds::http);
    check("CreateDispatcherBridge",
          other.dispatcher->CreateDispatcherBridge(&download, &download, &download, &download, other.bridge.put()));
    if (other.bridge) check("InsertResource", other.bridge->InsertResource(&server));
}

} // namespace rangeherd::fuzz
