#pragma once

#include "host/objects/counted.h"
#include "host/objects/range_set.h"

#include <rangeherd/pipe.h>
#include <rangeherd/services.h>

#include <functional>

namespace rangeherd::host {

class pipe;
class resource;

enum class protocol { server, p2p, bt, emule };

// What a pipe is like. It starts as a copy of its resource's `new_pipes`.
struct pipe_traits {
    protocol speaks = protocol::server; // decides which interfaces the pipe answers to
    bool supports_ranges = true;
    bool forces_full_range = false;
    bool keep_alive = false;
    bool can_reconnect = true;
    bool udt = false;
    u32 base_length = 16 * 1024;
    u32 min_expected_length = 64 * 1024;
    std::optional<u32> ip; // without it the pipe has no IStatObject

    // For peers only.
    bool has_peer_info = true;
    std::optional<bool> seed; // unset: whether the resource holds the whole file
    bool choked_by_peer = false;
    bool choking_peer = false;
    u32 status_begin_tick = 0;
    u32 download_speed = 0;
    u32 upload_speed = 0;
    std::optional<bool> hyper_speed; // unset: the pipe has no such mode

    // Run inside the module's call, once the pipe has changed. They may raise events.
    std::function<void(pipe&)> on_open;
    std::function<void(pipe&)> on_close;
    std::function<void(pipe&)> on_change_ranges;
    std::function<void(pipe&)> on_hyper_speed_call; // asked or set
    std::function<void(pipe&)> on_min_expected_length_read;
};

// One connection. It does nothing by itself: whoever plays the network raises its events.
class pipe final : public counted<IP2pDataPipe2, IBtDataPipe, IEmuleDataPipe, IP2pPipeInfo, IStatObject>,
                   public pipe_traits {
public:
    enum class phase { closed, connecting, connected, failed };

    static constexpr u64 no_position = ~u64{0};

    explicit pipe(resource& its_resource);

    static pipe& of(IDataPipe* face) { return *static_cast<pipe*>(face); }

    // Raises one event, if the module still listens.
    template <class... Parameters, class... Arguments>
    void raise(HRESULT (RANGEHERD_CALL IDataPipeEvents::*event)(Parameters...), Arguments... arguments) {
        if (_sink != nullptr) (_sink->*event)(arguments...);
    }

    // The steps of a connect. Each stops short when the module closes the pipe in between. A source that accepts
    // the connection and never answers stops after `accept_connect`.
    void begin_connect();
    bool accept_connect(); // whether the handshake goes on
    void finish_connect();
    void connect();

    // Takes the bytes off the task's and the pipe's needs, and reports them.
    void receive(range bytes);
    void discard(range bytes);
    void ask_for_ranges() { raise(&IDataPipeEvents::OnNeedAssignRanges); }
    void fail(u32 error_no = 1);

    bool is_open() const { return state == phase::connecting || state == phase::connected; }
    bool is_attached() const { return _sink != nullptr; }
    bool was_detached() const { return _was_detached; }
    bool is_spent() const { return is_retired && references() == 0; }

    // The first unfinished run of the assignment, in the order in which the module listed it.
    std::optional<range> next_work() const;

    resource& source;
    phase state = phase::closed;
    range_set assigned; // and not yet received
    range_set fetching;
    u64 expected_pos = no_position;

    // What the module has done.
    u32 opens = 0;
    u32 closes = 0;
    u32 changes = 0;
    std::vector<range> last_change; // as it was listed
    std::optional<u32> range_change_flag;
    bool is_retired = false; // by CloseDataPipe

    HRESULT RANGEHERD_CALL QueryInterface(const IID& wanted, void** out) override;

    HRESULT RANGEHERD_CALL AttachEvent(IDataPipeEvents* sink) override;
    HRESULT RANGEHERD_CALL DetachEvent(IDataPipeEvents* sink) override;
    HRESULT RANGEHERD_CALL IsSupportRange() override { return answer(supports_ranges); }
    HRESULT RANGEHERD_CALL IsForceFullRange() override { return answer(forces_full_range); }
    HRESULT RANGEHERD_CALL GetCanDownloadRanges(IRangesSetter* out) override;
    HRESULT RANGEHERD_CALL GetUncompleteRanges(IRangesSetter* out) override { return answer(assigned, out); }
    HRESULT RANGEHERD_CALL GetExtraRanges(IRangesSetter* out) override { return answer(fetching, out); }
    HRESULT RANGEHERD_CALL ChangeRanges(range_array ranges) override;
    HRESULT RANGEHERD_CALL IsSupportKeepAlive() override { return answer(keep_alive); }
    HRESULT RANGEHERD_CALL GetExpectedPos(u64* out) override;
    HRESULT RANGEHERD_CALL Open() override;
    HRESULT RANGEHERD_CALL Close() override;
    HRESULT RANGEHERD_CALL GetBaseLen(u32* out) override { return answer(base_length, out); }
    HRESULT RANGEHERD_CALL GetMinExpectedSumLength(u32* out) override;
    HRESULT RANGEHERD_CALL SetMinExpectedSumLength(u32 length) override;
    HRESULT RANGEHERD_CALL GetResource(IResource** out) override;
    HRESULT RANGEHERD_CALL GetTransportType(u32* out) override { return answer(udt ? 1 : 0, out); }
    HRESULT RANGEHERD_CALL CanReconnect() override { return answer(can_reconnect); }

    HRESULT RANGEHERD_CALL SetRangeChangeFlag(u32 flag) override;
    HRESULT RANGEHERD_CALL IsHyperSpeedMode(u32* out) override;
    HRESULT RANGEHERD_CALL SetHyperSpeedMode(u32 on) override;

    HRESULT RANGEHERD_CALL GetStatusBeginTickCount(u32* out) override { return answer(status_begin_tick, out); }
    HRESULT RANGEHERD_CALL IsSeed() override;
    HRESULT RANGEHERD_CALL IsLocalChokedRemote() override { return answer(choking_peer); }
    HRESULT RANGEHERD_CALL IsRemoteChokedLocal() override { return answer(choked_by_peer); }
    HRESULT RANGEHERD_CALL GetDownloadSpeed(u32* out) override { return answer(download_speed, out); }
    HRESULT RANGEHERD_CALL GetUploadSpeed(u32* out) override { return answer(upload_speed, out); }

    HRESULT RANGEHERD_CALL GetName(IStringSetter* out) override { return deliver("pipe", out); }
    HRESULT RANGEHERD_CALL GetStatData(void** out) override;

private:
    bool offers(const IID& wanted) const;
    void end_connection(phase next);
    void check_attached(const char* call) const;
    void check_ranges() const;

    HRESULT answer(bool yes) const;
    HRESULT answer(u32 value, u32* out) const;
    HRESULT answer(const range_set& ranges, IRangesSetter* out) const;

    // The reference is given back by DetachEvent alone: at the engine's end the module may be gone.
    IDataPipeEvents* _sink = nullptr;
    bool _was_detached = false;
};

} // namespace rangeherd::host
