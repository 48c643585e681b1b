// The module's object for one task. Release it before IQuarrowPlugin::Uninit. The last Release closes each open pipe,
// detaches it and hands it back with CloseDataPipe before it returns.
//
// The engine may call it, and release it, from inside the calls that change something: CreateDataPipe, Open, Close,
// ChangeRanges, CloseDataPipe and Abandon. From inside a query it must only answer.
#pragma once

#include <rangeherd/bt_seed_record.h>
#include <rangeherd/setters.h>

namespace rangeherd {

enum dispatch_mode : u32 {
    NORMAL_DISPATCH = 0,
    PROGRESSIVE_DISPATCH = 1, // play while downloading
};

struct IDispatcherBridge : IUnknown {
    static constexpr IID iid = make_guid("{C4A7AED6-5CB2-40D9-839C-FB2A67EFCC61}");

    // 3: Adds a source that the task does not have yet. Unless it is passive, pipes may be created at once.
    virtual HRESULT RANGEHERD_CALL InsertResource(IResource* resource) = 0;
    // 4: Adds several sources.
    virtual HRESULT RANGEHERD_CALL InsertResources(u32 count, IResource** items) = 0;
    // 5: Calls IResource::Abandon, then removes the source.
    virtual HRESULT RANGEHERD_CALL AbandonResource(IResource* resource) = 0;
    // 6: Closes the source's pipes and forgets it.
    virtual HRESULT RANGEHERD_CALL RemoveResource(IResource* resource) = 0;
    // 7: Abandons all other sources.
    virtual HRESULT RANGEHERD_CALL AbandonResourceExcept(IResource* resource) = 0;
    // 8: Removes all other sources.
    virtual HRESULT RANGEHERD_CALL RemoveResourceExcept(IResource* resource) = 0;
    // 9: Should the engine look for more sources?
    virtual HRESULT RANGEHERD_CALL NeedFindMoreResource() = 0;
    // 10: How often (0: without end) and after what wait a pipe to the origin server is retried.
    virtual HRESULT RANGEHERD_CALL SetOriginRetry(u32 count, u32 wait_seconds) = 0;
    // 11: How many pipes the origin server may get, 5 until set. Its GetMaxPipeCount and 10 still hold.
    virtual HRESULT RANGEHERD_CALL SetOriginThreadNum(u32 count) = 0;
    // 12: Whether several pipes may fetch the same bytes, and the `dispatch_mode`. Without it the mode is normal.
    virtual HRESULT RANGEHERD_CALL SetPermitOverlapDownload(u32 mode, u32 permit) = 0;
    // 13: Adopts a pipe that the engine made on one of the task's sources. E_FAIL when refused.
    virtual HRESULT RANGEHERD_CALL InsertOutterPipe(IDataPipe* pipe) = 0;
    // 14: Adopts a pipe that is already connected. S_FALSE when refused.
    virtual HRESULT RANGEHERD_CALL InsertPassivePipe(IDataPipe* pipe) = 0;
    // 15: Drops a pipe and calls IResource::CloseDataPipe. E_FAIL for an unknown pipe.
    virtual HRESULT RANGEHERD_CALL RemoveOutterPipe(IDataPipe* pipe) = 0;
    // 16: Drops a pipe and leaves it to the engine as it is.
    virtual HRESULT RANGEHERD_CALL TakePipe(IDataPipe* pipe) = 0;
    // 17: The task's bytes per second. E_FAIL and 0 while that is unknown.
    virtual HRESULT RANGEHERD_CALL GetSpeed(u32* out) = 0;
    // 18: The number of sources.
    virtual HRESULT RANGEHERD_CALL GetResourceCount(u32* out) = 0;
    // 19: Lists the sources.
    virtual HRESULT RANGEHERD_CALL GetResources(IResourcesSetter* out) = 0;
    // 20: The number of pipes, open or not.
    virtual HRESULT RANGEHERD_CALL GetPipeCount(u32* out) = 0;
    // 21: Lists the pipes.
    virtual HRESULT RANGEHERD_CALL GetPipes(IDataPipesSetter* out) = 0;
    // 22: The number of pipes on one source; 0 for a source that is gone.
    virtual HRESULT RANGEHERD_CALL GetResourcePipeCount(IResource* resource, u32* out) = 0;
    // 23: Whether the task goes on from an earlier download.
    virtual HRESULT RANGEHERD_CALL SetIsPrevDownload(u32 value) = 0;
    // 24: The size of the blocks that the engine checks.
    virtual HRESULT RANGEHERD_CALL SetBlockSize(u32 size) = 0;
    // 25: How much the task is expected to rely on peers (below 50: little, above 50: much; 255: not known). It
    //     helps to choose the dispatcher: a task of servers only wants a rank below 50.
    virtual HRESULT RANGEHERD_CALL set_link_rank(u8 rank) = 0;
    // 26: Asks for a dispatch that serves these ranges: a block that has just failed its check, or the whole file
    //     once its size is learnt.
    virtual HRESULT RANGEHERD_CALL DispatchRanges(range_array ranges) = 0;
    // 27: How many sources the peer hub knows for the task.
    virtual HRESULT RANGEHERD_CALL SetVindexResourceCount(u32 count) = 0;
};

// Steers a task that plays while it downloads.
struct IVellControl : IUnknown {
    static constexpr IID iid = make_guid("{0303273D-501F-4255-A873-E9263BCC5B8C}");

    // 3: Moves the play position. Ignored in normal mode.
    virtual HRESULT RANGEHERD_CALL DragTo(u64 position) = 0;
    // 4: Has no effect.
    virtual HRESULT RANGEHERD_CALL SetControlValue(u32 value) = 0;
    // 5: Writes what the progressive dispatcher reports into the statistics store, section "VellStatistic".
    virtual HRESULT RANGEHERD_CALL SaveVellStatistic() = 0;
};

struct IVellControl2 : IVellControl {
    using extends = IVellControl;
    static constexpr IID iid = make_guid("{E14F8A10-8A22-4B71-8CDE-9EA19FE89249}");

    // 6: Describes the torrent: once, and before the switch to progressive mode.
    virtual HRESULT RANGEHERD_CALL SetBtSeedFileInfo(const bt_seed_record* record, u32 unused) = 0;
    // 7: The indices of the torrent's files in play order. For BitTorrent tasks only.
    virtual HRESULT RANGEHERD_CALL SetBtFilePriority(u32 count, const u32* file_indices) = 0;
};

} // namespace rangeherd
