// Out-parameters: the callee hands its answer to the setter, at most once, and keeps no reference to it.
#pragma once

#include <rangeherd/com.h>

namespace rangeherd {

struct IDataPipe;
struct IResource;

struct IStringSetter : IUnknown {
    static constexpr IID iid = make_guid("{83A323B1-3B99-496F-91BE-5786FC213443}");

    // 3: Delivers the string.
    virtual HRESULT RANGEHERD_CALL SetString(u32 length, const char* chars) = 0;
};

struct IStringArraySetter : IUnknown {
    static constexpr IID iid = make_guid("{93526DD3-B4DB-4B1B-AAF9-41028E847426}");

    // 3: Delivers the whole list.
    virtual HRESULT RANGEHERD_CALL SetStrings(u32 count, const string_ref* items) = 0;
};

struct IRangesSetter : IUnknown {
    static constexpr IID iid = make_guid("{36DC7768-7952-42DA-A1BC-EC449880B532}");

    // 3: Delivers the whole set: sorted, disjoint and without touching neighbours.
    virtual HRESULT RANGEHERD_CALL SetRanges(u32 count, const range* items) = 0;
};

struct ICorrectProcessInfoSetter : IUnknown {
    static constexpr IID iid = make_guid("{637EFE47-CB6E-4F76-A0E2-59F818C15D3F}");

    // 3: Called once for each resource that worked on an error range, with its id and what it completed there.
    virtual HRESULT RANGEHERD_CALL SetCorrectProcessInfo(u32 name_length, const char* name, range_array ranges) = 0;
};

// Implemented by the engine.
struct IResourcesSetter : IUnknown {
    // 3: Delivers a task's resources, borrowed. `items` is null when there are none.
    virtual HRESULT RANGEHERD_CALL SetResources(u32 count, IResource** items) = 0;
};

// Implemented by the engine.
struct IDataPipesSetter : IUnknown {
    // 3: Delivers a task's pipes, borrowed. `items` is null when there are none.
    virtual HRESULT RANGEHERD_CALL SetDataPipes(u32 count, IDataPipe** items) = 0;
};

} // namespace rangeherd
