// An engine that drives every call of the module's interface with the values of a fuzz input, and makes none of
// the mistakes that the hosting guide lists as raising the module's exception. What the module must keep to
// whatever the values: no exception out of a call, only documented codes, every reference, timer and subscription
// back after Uninit, and its memory within a bound.
#pragma once

#include "host/objects/plugin.h"
#include "tests/fuzz/script.h"

#include <array>
#include <deque>
#include <memory>

namespace rangeherd::fuzz {

// The guide lets a task that the P2P strategy serves cost up to 1.25 GiB at its block bound, which one kept input
// tries; the tasks of a fuzz run together stay far below the rest of this.
inline constexpr u64 heap_bound = u64{3} << 29;

// Within the guide's bound on blocks a task costs more time the more blocks it has, up to a minute a cycle under the
// sanitizers. So that a run takes milliseconds, the engine declares at most `large_blocks`, or more than the bound,
// which the module must refuse at once.
inline constexpr u64 large_blocks = u64{1} << 16;
inline constexpr u64 block_bound = u64{1} << 25;
// What a block size of 0 or 1 stands for.
inline constexpr u64 default_block_size = 128 * 1024;

// A broken promise of the module: ends the run with the message and a stack.
[[noreturn]] void finding(const std::string& what);

// The task's four objects as the module reads them. Each getter can be made to answer once with a null array and
// a count, as a careless engine might.
class task_faces final
    : public host::counted<IErrorRangesGetter, IPriorityRangesGetter, IUncompleteRangesGetter, ITaskInfoForDispatcher> {
public:
    enum getter : u32 { needed, priority, errors, url, correction, getter_count };

    explicit task_faces(host::task& its_task) : task(its_task) {}

    void answer_null_once(getter which, u32 count) { _null_count[which] = count; }

    HRESULT RANGEHERD_CALL GetErrorRanges(IRangesSetter* out) override;
    HRESULT RANGEHERD_CALL CanCorrectRange(u64 pos, u64 length, IDataPipe* pipe, u32* out) override;
    HRESULT RANGEHERD_CALL GetCorrectProcessInfo(range error_range, ICorrectProcessInfoSetter* out) override;
    HRESULT RANGEHERD_CALL GetPriorityRanges(IRangesSetter* out) override;
    HRESULT RANGEHERD_CALL GetUncompleteRanges(IRangesSetter* out, u64* file_size) override;
    HRESULT RANGEHERD_CALL GetTaskType(u32* out) override { return task.GetTaskType(out); }
    HRESULT RANGEHERD_CALL GetTaskUrl(IStringSetter* out) override;

    host::task& task;

private:
    // 0 while the getter answers as the task stands.
    u32 take_null(getter which) { return std::exchange(_null_count[which], 0); }

    std::array<u32, getter_count> _null_count{};
};

// One task of the engine, with its bridge while the engine holds it.
struct fuzz_task {
    explicit fuzz_task(host::task& its_task) : faces(its_task) {}

    task_faces faces;
    com_ptr<IDispatcherBridge> bridge;
    bool has_seed_record = false;
    bool plays = false;
    u32 block_size = 0; // as the engine set it
};

// The module's calls inside which the engine may call back.
enum class inside : u32 { create_pipe, open, close, change_ranges, close_pipe, abandon, count };

class hostile_host {
public:
    hostile_host();
    hostile_host(const hostile_host&) = delete;
    hostile_host& operator=(const hostile_host&) = delete;
    ~hostile_host();

    // Runs the script, then releases every bridge, stops the module and checks what it left behind.
    void run(std::span<const command> script);

private:
    using action = void (hostile_host::*)(const command&);
    struct verb {
        std::string_view word;
        action act;
    };
    static const std::vector<verb>& verbs();

    void perform(std::span<const command> script);
    void perform(const command& step);
    void react(inside call);
    void finish();
    void check(const char* call, HRESULT result) const;
    void check_heap() const;

    bool start();
    fuzz_task* current();
    host::pipe* pipe_at(u64 place);
    std::vector<host::resource*> sources_of(const fuzz_task& task);
    host::resource* source_at(const fuzz_task& task, u64 place);
    fuzz_task* task_of(const host::pipe& pipe);
    host::resource& add_source(fuzz_task& task, const command& step);
    void hook(host::resource& source);
    bool has_room() const;
    void dispatch_whole_file(fuzz_task& task);
    static bool is_cheap_or_refused(u64 size, u32 block_size);

    // The commands, in host_commands.cpp.
    void log(const command& step);
    void set(const command& step);
    void init(const command& step);
    void uninit(const command& step);
    void add_task(const command& step);
    void pick(const command& step);
    void release(const command& step);
    void block(const command& step);
    void rank(const command& step);
    void mode(const command& step);
    void seed(const command& step);
    void order(const command& step);
    void steer(const command& step);
    void learn(const command& step);
    void spoil(const command& step);
    void prioritise(const command& step);
    void null_answer(const command& step);
    void source(const command& step);
    void sources(const command& step);
    void outer(const command& step);
    void rearrange(const command& step);
    void connect(const command& step);
    void receive(const command& step);
    void work(const command& step);
    void traffic(const command& step);
    void pipe_event(const command& step);
    void pipe_traits(const command& step);
    void tick(const command& step);
    void queries(const command& step);
    void nulls(const command& step);
    void second(const command& step);

    struct second_plugin;
    void start_second(second_plugin& other);

    host::engine _engine;
    host::plugin _plugin;
    com_ptr<IDownloadDispatcher2> _dispatcher; // while started
    std::deque<fuzz_task> _tasks;
    std::size_t _current = 0;

    std::array<std::vector<command>, static_cast<std::size_t>(inside::count)> _inside;
    int _depth = 0;
    bool _is_ending = false;
    std::string _doing; // the command in hand, for the messages

    std::unique_ptr<second_plugin> _second;
};

} // namespace rangeherd::fuzz
