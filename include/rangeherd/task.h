// The four objects through which an engine describes one task. They answer at any time with the current state.
#pragma once

#include <rangeherd/setters.h>

namespace rangeherd {

enum task_type : u32 {
    ORDINARY_TASK = 0,
    BT_TASK = 1,
    EMULE_TASK = 2,
};

struct IErrorRangesGetter : IUnknown {
    // 3: The blocks that failed their check and must be fetched again, one range each.
    virtual HRESULT RANGEHERD_CALL GetErrorRanges(IRangesSetter* out) = 0;
    // 4: Writes 1 when the pipe may fetch that error range again, else 0. For a block that came bad from several
    //    sources, let one source at a time correct it, and none that has since sent it bad alone.
    virtual HRESULT RANGEHERD_CALL CanCorrectRange(u64 pos, u64 length, IDataPipe* pipe, u32* out) = 0;
    // 5: Reports each resource that has worked on repairing the range.
    virtual HRESULT RANGEHERD_CALL GetCorrectProcessInfo(range error_range, ICorrectProcessInfoSetter* out) = 0;
};

struct IPriorityRangesGetter : IUnknown {
    // 3: The ranges that are wanted before all others.
    virtual HRESULT RANGEHERD_CALL GetPriorityRanges(IRangesSetter* out) = 0;
};

struct IUncompleteRangesGetter : IUnknown {
    // 3: The ranges still needed, and the file size. While that is unknown it is 0 and the last range is open.
    virtual HRESULT RANGEHERD_CALL GetUncompleteRanges(IRangesSetter* out, u64* file_size) = 0;
};

struct ITaskInfoForDispatcher : IUnknown {
    // 3: A `task_type`.
    virtual HRESULT RANGEHERD_CALL GetTaskType(u32* out) = 0;
    // 4: The task's address, for the statistics.
    virtual HRESULT RANGEHERD_CALL GetTaskUrl(IStringSetter* out) = 0;
};

} // namespace rangeherd
