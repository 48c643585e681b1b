#pragma once

#include "host/objects/counted.h"
#include "host/objects/range_set.h"

#include <rangeherd/task.h>

#include <functional>
#include <map>

namespace rangeherd::host {

class engine;
class pipe;
class resource;

// One download, as the four objects through which the module reads it.
class task final
    : public counted<IErrorRangesGetter, IPriorityRangesGetter, IUncompleteRangesGetter, ITaskInfoForDispatcher> {
public:
    // A `size` of 0 is unknown.
    task(engine& its_engine, u64 size);

    // A source of that type code which holds the whole file. The module does not know of it yet.
    resource& add_resource(i32 kind);

    // Ends the needed ranges at that size.
    void learn_size(u64 size);

    // Marks a block that failed its check, and needs it again.
    void spoil(range block);
    // Takes the block out of the error set.
    void mend(range block);

    // Up to the file size, or without end while that is unknown.
    range whole_file() const { return file_size != 0 ? range{0, file_size} : range{}; }

    engine& owner;
    u32 type = ORDINARY_TASK;
    std::string url = "http://origin.example/file";
    u64 file_size;
    range_set needed;
    range_set priority;
    std::vector<range> errors; // sorted; neighbouring blocks stay apart

    // By the position of an error range and then by resource id: what each has fetched of it again.
    std::map<u64, std::map<std::string, range_set>> corrections;

    // Which pipes may fetch an error range again. All of them while this is unset.
    std::function<bool(range, const pipe&)> can_correct;

    HRESULT RANGEHERD_CALL GetErrorRanges(IRangesSetter* out) override { return deliver(errors, out); }
    HRESULT RANGEHERD_CALL CanCorrectRange(u64 pos, u64 length, IDataPipe* candidate, u32* out) override;
    HRESULT RANGEHERD_CALL GetCorrectProcessInfo(range error_range, ICorrectProcessInfoSetter* out) override;
    HRESULT RANGEHERD_CALL GetPriorityRanges(IRangesSetter* out) override { return deliver(priority.ranges(), out); }
    HRESULT RANGEHERD_CALL GetUncompleteRanges(IRangesSetter* out, u64* size) override;
    HRESULT RANGEHERD_CALL GetTaskType(u32* out) override { return deliver(type, out); }
    HRESULT RANGEHERD_CALL GetTaskUrl(IStringSetter* out) override { return deliver(url, out); }
};

} // namespace rangeherd::host
