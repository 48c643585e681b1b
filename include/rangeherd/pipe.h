#pragma once

#include <rangeherd/setters.h>

namespace rangeherd {

// Implemented by the module. Any of these may call back into the engine before it returns.
struct IDataPipeEvents : IUnknown {
    static constexpr IID iid = make_guid("{CEB1C42C-3010-417D-8726-A4314844A4A2}");

    // 3: The pipe was opened. Only logged, so it may come inside Open or after.
    virtual HRESULT RANGEHERD_CALL notify_open() = 0;
    // 4: The pipe was closed. It may come inside Close or after.
    virtual HRESULT RANGEHERD_CALL notify_close() = 0;
    // 5: The transport connect begins.
    virtual HRESULT RANGEHERD_CALL notify_connect_begin() = 0;
    // 6: The transport is connected. Comes only after notify_connect_begin.
    virtual HRESULT RANGEHERD_CALL notify_connect_ok() = 0;
    // 7: The handshake begins.
    virtual HRESULT RANGEHERD_CALL notify_handshake_begin() = 0;
    // 8: The handshake is done and data may flow. It brings no work by itself: ask with OnNeedAssignRanges.
    virtual HRESULT RANGEHERD_CALL notify_handshake_ok() = 0;
    // 9: The pipe drops its connection to make a new one by itself. The four connect events follow again.
    virtual HRESULT RANGEHERD_CALL notify_reconnect() = 0;
    // 10: The connection failed. The module closes the pipe from inside, and may open it again later. `error_no` is
    //     only logged.
    virtual HRESULT RANGEHERD_CALL notify_failure(u32 error_no) = 0;
    // 11: Data arrived and was kept, inside the assignment or not. The task's and the pipe's needed ranges have
    //     already shrunk by it.
    virtual HRESULT RANGEHERD_CALL OnRecvData(u64 pos, u64 length) = 0;
    // 12: Data was uploaded.
    virtual HRESULT RANGEHERD_CALL OnSendData(u64 pos, u64 length) = 0;
    // 13: The pipe has run dry, or holds less than its minimum expected length.
    virtual HRESULT RANGEHERD_CALL OnNeedAssignRanges() = 0;
    // 14: Data arrived and was thrown away. It feeds neither the pipe's speed nor its receive time-out.
    virtual HRESULT RANGEHERD_CALL OnRecvDataDiscard(u64 pos, u64 length) = 0;
};

// One connection to a resource. While closed or failed it reports empty sets and no expected position.
struct IDataPipe : IUnknown {
    // 3: From now on the pipe reports to `sink`, and holds a reference to it.
    virtual HRESULT RANGEHERD_CALL AttachEvent(IDataPipeEvents* sink) = 0;
    // 4: Ends the reports and drops that reference.
    virtual HRESULT RANGEHERD_CALL DetachEvent(IDataPipeEvents* sink) = 0;
    // 5: Can the pipe start at any position?
    virtual HRESULT RANGEHERD_CALL IsSupportRange() = 0;
    // 6: Can it only be given all that it can download?
    virtual HRESULT RANGEHERD_CALL IsForceFullRange() = 0;
    // 7: What the source can deliver.
    virtual HRESULT RANGEHERD_CALL GetCanDownloadRanges(IRangesSetter* out) = 0;
    // 8: What is left of the pipe's assignment.
    virtual HRESULT RANGEHERD_CALL GetUncompleteRanges(IRangesSetter* out) = 0;
    // 9: What the pipe has requested and will receive whatever ChangeRanges says: the whole outstanding request.
    virtual HRESULT RANGEHERD_CALL GetExtraRanges(IRangesSetter* out) = 0;
    // 10: Replaces the whole assignment. An empty list or {0, 0} means no work.
    virtual HRESULT RANGEHERD_CALL ChangeRanges(range_array ranges) = 0;
    // 11: Does the connection survive a jump to another range? Yes for an HTTP/1.1 connection that stays open.
    virtual HRESULT RANGEHERD_CALL IsSupportKeepAlive() = 0;
    // 12: The position from which the pipe can go on without reconnecting, all ones for none, as after a finished
    //     request. With overlap permitted, its next range may start there and run through bytes that the task has.
    virtual HRESULT RANGEHERD_CALL GetExpectedPos(u64* out) = 0;
    // 13: Starts to connect.
    virtual HRESULT RANGEHERD_CALL Open() = 0;
    // 14: Ends the connection. The pipe may be opened again.
    virtual HRESULT RANGEHERD_CALL Close() = 0;
    // 15: The granularity of the pipe's requests, above 0. The module measures a keep-alive pipe's work in it.
    virtual HRESULT RANGEHERD_CALL GetBaseLen(u32* out) = 0;
    // 16: The least total length that the pipe wants to hold, above 0: what covers a request's round trip.
    virtual HRESULT RANGEHERD_CALL GetMinExpectedSumLength(u32* out) = 0;
    // 17: Changes that length, as the module does for keep-alive pipes.
    virtual HRESULT RANGEHERD_CALL SetMinExpectedSumLength(u32 length) = 0;
    // 18: Delivers the pipe's resource with a reference.
    virtual HRESULT RANGEHERD_CALL GetResource(IResource** out) = 0;
    // 19: Writes 0 for TCP. Any other value counts as UDT.
    virtual HRESULT RANGEHERD_CALL GetTransportType(u32* out) = 0;
    // 20: Could the pipe connect again if it were closed now?
    virtual HRESULT RANGEHERD_CALL CanReconnect() = 0;
};

// Marks a pipe to a plain P2P peer.
struct IP2pDataPipe : IDataPipe {
    static constexpr IID iid = make_guid("{E676DF4B-D28D-42D6-B23E-485C85AF2F2A}");

    RANGEHERD_RESERVED(21)
    RANGEHERD_RESERVED(22)
    RANGEHERD_RESERVED(23)
    RANGEHERD_RESERVED(24)
    RANGEHERD_RESERVED(25)
    RANGEHERD_RESERVED(26)
    RANGEHERD_RESERVED(27)
    RANGEHERD_RESERVED(28)
    RANGEHERD_RESERVED(29)
    // 30: Called with 2 before an assignment that is cut at the borders of priority ranges.
    virtual HRESULT RANGEHERD_CALL SetRangeChangeFlag(u32 flag) = 0;
};

struct IP2pDataPipe2 : IP2pDataPipe {
    using extends = IP2pDataPipe;
    static constexpr IID iid = make_guid("{04B6A1DD-3ED7-4538-8AB4-B2C5ECD3777B}");

    RANGEHERD_RESERVED(31)
    RANGEHERD_RESERVED(32)
    RANGEHERD_RESERVED(33)
    // 34: Writes 1 while the pipe is in hyper-speed mode. Answers S_OK only when it has that mode at all.
    virtual HRESULT RANGEHERD_CALL IsHyperSpeedMode(u32* out) = 0;
    // 35: Switches the mode on (1) or off (0).
    virtual HRESULT RANGEHERD_CALL SetHyperSpeedMode(u32 on) = 0;
};

// Marks a pipe to a BitTorrent peer.
struct IBtDataPipe : IUnknown {
    static constexpr IID iid = make_guid("{8266774B-7C96-4A6C-A304-0C138BE14E81}");
};

// Marks a pipe to an eMule peer.
struct IEmuleDataPipe : IUnknown {
    static constexpr IID iid = make_guid("{9D5AB1BB-780D-4596-BFC9-7DCD4CB146FE}");
};

// Optional, on pipes to peers.
struct IP2pPipeInfo : IUnknown {
    static constexpr IID iid = make_guid("{CAEAFC5C-07DB-4972-9A02-EDF84DE75DB1}");

    RANGEHERD_RESERVED(3)
    RANGEHERD_RESERVED(4)
    // 5: The tick since which the present choke state holds.
    virtual HRESULT RANGEHERD_CALL GetStatusBeginTickCount(u32* out) = 0;
    RANGEHERD_RESERVED(6)
    RANGEHERD_RESERVED(7)
    RANGEHERD_RESERVED(8)
    RANGEHERD_RESERVED(9)
    RANGEHERD_RESERVED(10)
    RANGEHERD_RESERVED(11)
    RANGEHERD_RESERVED(12)
    RANGEHERD_RESERVED(13)
    RANGEHERD_RESERVED(14)
    RANGEHERD_RESERVED(15)
    // 16: Does the peer hold the whole file?
    virtual HRESULT RANGEHERD_CALL IsSeed() = 0;
    RANGEHERD_RESERVED(17)
    // 18: Do we refuse to send to the peer?
    virtual HRESULT RANGEHERD_CALL IsLocalChokedRemote() = 0;
    // 19: Does the peer refuse to send to us?
    virtual HRESULT RANGEHERD_CALL IsRemoteChokedLocal() = 0;
    RANGEHERD_RESERVED(20)
    RANGEHERD_RESERVED(21)
    // 22: Bytes per second from the peer.
    virtual HRESULT RANGEHERD_CALL GetDownloadSpeed(u32* out) = 0;
    // 23: Bytes per second to the peer.
    virtual HRESULT RANGEHERD_CALL GetUploadSpeed(u32* out) = 0;
};

} // namespace rangeherd
