#pragma once

#include "host/objects/pipe.h"

#include <rangeherd/resource.h>

namespace rangeherd::host {

class task;

// Type codes. A new family begins at each hundred.
namespace kinds {
inline constexpr i32 ftp = 0;
inline constexpr i32 http = 1;
inline constexpr i32 cdn = 100;
inline constexpr i32 accelerated_cdn = 102;
inline constexpr i32 peer = 200;
inline constexpr i32 bt = 300;
inline constexpr i32 emule = 400;
} // namespace kinds

protocol protocol_of(i32 kind);

// Ten for a server, one for any other source.
constexpr u32 usual_max_pipes(i32 kind) { return kind < kinds::cdn ? 10 : 1; }

// One source of a task. Its kind decides what its pipes are like, until `new_pipes` is changed.
class resource final : public counted<IResourcePriority> {
public:
    resource(task& its_task, i32 type_code, std::size_t number);

    static resource& of(IResource* face) { return *static_cast<resource*>(face); }

    // A pipe of the engine's own making, for InsertOutterPipe.
    pipe& make_pipe();
    // One that is connected already, for InsertPassivePipe.
    pipe& accept_pipe();

    // Makes this a server that can only send the file from its start.
    void drop_range_support();

    // Takes bytes out of `holds`. The module is not blamed for asking for them later.
    void lose(range bytes);
    bool ever_held(range bytes) const;

    // Records a violation that concerns this source.
    void report(const std::string& violation) const;

    // A source is kept to the engine's end.
    static bool is_spent() { return false; }

    task& owner;
    i32 kind;
    std::string id;
    std::string host_name;
    range_set holds{range{}};
    u32 max_pipes;
    bool origin = false;
    bool forced = false;
    bool passive = false;
    bool same_nat = false;
    u32 experience_speed = all_ones;
    u32 retry_interval_ms = all_ones;
    u32 usable_score = 10;
    bool has_priority = true; // whether it answers to IResourcePriority
    u8 level = 255;
    u8 use_priority = 255;
    bool refuses_pipes = false; // CreateDataPipe fails
    pipe_traits new_pipes;

    // What the module has done.
    std::vector<pipe*> pipes; // oldest first, without those given to CloseDataPipe
    u32 pipes_created = 0;
    u32 pipes_retired = 0;
    u32 ratings_asked = 0; // GetLevel and GetUsePriority
    bool abandoned = false;

    // Run inside the module's call, once the resource has changed.
    std::function<void(pipe&)> on_create_pipe;
    std::function<void(pipe&)> on_close_pipe;
    std::function<void(resource&)> on_abandon;

    HRESULT RANGEHERD_CALL QueryInterface(const IID& wanted, void** out) override;

    HRESULT RANGEHERD_CALL CreateDataPipe(IDataPipe** out) override;
    HRESULT RANGEHERD_CALL CloseDataPipe(IDataPipe* finished) override;
    HRESULT RANGEHERD_CALL GetMaxPipeCount(u32* out) override { return deliver(max_pipes, out); }
    HRESULT RANGEHERD_CALL GetType(i32* out) override { return deliver(kind, out); }
    HRESULT RANGEHERD_CALL GetNatState(u32* out) override { return deliver(same_nat, out); }
    HRESULT RANGEHERD_CALL GetHost(IStringSetter* out) override { return deliver(host_name, out); }
    HRESULT RANGEHERD_CALL GetId(IStringSetter* out) override { return deliver(id, out); }
    HRESULT RANGEHERD_CALL IsOriginResource() override { return yes_if(origin); }
    HRESULT RANGEHERD_CALL IsForcedToUse() override { return yes_if(forced); }
    HRESULT RANGEHERD_CALL GetExperienceSpeed(u32* out) override { return deliver(experience_speed, out); }
    HRESULT RANGEHERD_CALL GetExpRetryInterval(u32* out) override { return deliver(retry_interval_ms, out); }
    HRESULT RANGEHERD_CALL GetUsableScore(u32* out) override { return deliver(usable_score, out); }
    HRESULT RANGEHERD_CALL Abandon() override;
    HRESULT RANGEHERD_CALL IsAbandoned() override { return yes_if(abandoned); }
    HRESULT RANGEHERD_CALL IsPassive() override { return yes_if(passive); }
    HRESULT RANGEHERD_CALL GetLevel(u8* out) override {
        ++ratings_asked;
        return deliver(level, out);
    }
    HRESULT RANGEHERD_CALL GetUsePriority(u8* out) override {
        ++ratings_asked;
        return deliver(use_priority, out);
    }

private:
    range_set _lost;
};

} // namespace rangeherd::host
