#pragma once

#include <rangeherd/setters.h>

namespace rangeherd {

// One source of a task: a server, a CDN node or a peer.
struct IResource : IUnknown {
    // 3: Delivers a new, unopened pipe with a reference, or null.
    virtual HRESULT RANGEHERD_CALL CreateDataPipe(IDataPipe** out) = 0;
    // 4: The module has finished with the pipe for good.
    virtual HRESULT RANGEHERD_CALL CloseDataPipe(IDataPipe* pipe) = 0;
    // 5: How many pipes the source allows.
    virtual HRESULT RANGEHERD_CALL GetMaxPipeCount(u32* out) = 0;
    // 6: The kind. 0-99 servers (1 HTTP and 4 alike, 0 FTP and 5 alike; 2, 3, 6, 7 RTSP or MMS), 100-199 CDN nodes
    //    (101 dcdn), 8 and 102 accelerated CDN, 200 tracker peer, 300-399 BitTorrent, 400-499 eMule. Must succeed.
    virtual HRESULT RANGEHERD_CALL GetType(i32* out) = 0;
    // 7: Writes 1 for a peer behind the same NAT. Must succeed.
    virtual HRESULT RANGEHERD_CALL GetNatState(u32* out) = 0;
    // 8: The host name, under which a server's pipes are counted across all tasks.
    virtual HRESULT RANGEHERD_CALL GetHost(IStringSetter* out) = 0;
    // 9: A text that no other resource of the task has. Must succeed.
    virtual HRESULT RANGEHERD_CALL GetId(IStringSetter* out) = 0;
    // 10: Is this the server that the task's address names?
    virtual HRESULT RANGEHERD_CALL IsOriginResource() = 0;
    // 11: Must the source get a pipe however well the task runs?
    virtual HRESULT RANGEHERD_CALL IsForcedToUse() = 0;
    // 12: The speed known from earlier downloads, all ones for none. Must succeed.
    virtual HRESULT RANGEHERD_CALL GetExperienceSpeed(u32* out) = 0;
    RANGEHERD_RESERVED(13)
    // 14: The wait in milliseconds that the source wishes before a retry, all ones for none.
    virtual HRESULT RANGEHERD_CALL GetExpRetryInterval(u32* out) = 0;
    // 15: The engine's rating. By default a server counts as usable from 6: give that to one you know nothing of.
    //     A failure keeps the last answer, at first 6.
    virtual HRESULT RANGEHERD_CALL GetUsableScore(u32* out) = 0;
    // 16: The source is given up; the module forgets it right after this call.
    virtual HRESULT RANGEHERD_CALL Abandon() = 0;
    // 17: Has the source been given up?
    virtual HRESULT RANGEHERD_CALL IsAbandoned() = 0;
    // 18: Does the source only connect to us? The module then creates and opens no pipe on it.
    virtual HRESULT RANGEHERD_CALL IsPassive() = 0;
};

// Optional. Both methods must succeed.
struct IResourcePriority : IResource {
    static constexpr IID iid = make_guid("{48E1AE65-DE51-4627-A9C0-2B2CB3E88E18}");

    RANGEHERD_RESERVED(19)
    RANGEHERD_RESERVED(20)
    RANGEHERD_RESERVED(21)
    // 22: The source's level, 255 while unset.
    virtual HRESULT RANGEHERD_CALL GetLevel(u8* out) = 0;
    RANGEHERD_RESERVED(23)
    // 24: How much the engine wants the source used, 255 while unset.
    virtual HRESULT RANGEHERD_CALL GetUsePriority(u8* out) = 0;
};

} // namespace rangeherd
