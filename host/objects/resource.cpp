#include "host/objects/resource.h"

#include "host/objects/engine.h"

#include <algorithm>

namespace rangeherd::host {

protocol protocol_of(i32 kind) {
    constexpr i32 family_size = 100;
    if (kind < kinds::peer) return protocol::server;
    if (kind / family_size == kinds::bt / family_size) return protocol::bt;
    if (kind / family_size == kinds::emule / family_size) return protocol::emule;
    return protocol::p2p;
}

resource::resource(task& its_task, i32 type_code, std::size_t number)
    : owner(its_task), kind(type_code), id("source-" + std::to_string(number)), host_name(id + ".example"),
      max_pipes(usual_max_pipes(kind)) {
    new_pipes.speaks = protocol_of(kind);
    new_pipes.keep_alive = kind >= kinds::cdn;
}

pipe& resource::make_pipe() { return *pipes.emplace_back(&owner.owner.pipes.make(*this)); }

pipe& resource::accept_pipe() {
    pipe& accepted = make_pipe();
    accepted.state = pipe::phase::connected;
    if (!accepted.supports_ranges) accepted.expected_pos = 0;
    return accepted;
}

void resource::drop_range_support() {
    new_pipes.supports_ranges = false;
    new_pipes.forces_full_range = true;
}

void resource::lose(range bytes) {
    for (const range& held : holds.within(bytes)) _lost.add(held);
    holds.remove(bytes);
}

bool resource::ever_held(range bytes) const {
    if (holds.contains(bytes)) return true;
    range_set ever = holds;
    for (const range& lost : _lost) ever.add(lost);
    return ever.contains(bytes);
}

void resource::report(const std::string& violation) const { owner.owner.report(id + ": " + violation); }

HRESULT resource::QueryInterface(const IID& wanted, void** out) {
    if (has_priority || wanted != IResourcePriority::iid) return counted::QueryInterface(wanted, out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT resource::CreateDataPipe(IDataPipe** out) {
    *out = nullptr;
    if (refuses_pipes) return E_FAIL;
    const auto in_use = std::count_if(pipes.begin(), pipes.end(), [](const pipe* p) { return !p->was_detached(); });
    if (static_cast<u32>(in_use) >= max_pipes) report("more than the " + std::to_string(max_pipes) + " pipes allowed");

    pipe& created = make_pipe();
    ++pipes_created;
    *out = com_ptr<IDataPipe>(&created).detach();
    run_hook(on_create_pipe, created);
    return S_OK;
}

HRESULT resource::CloseDataPipe(IDataPipe* finished) {
    pipe& retired = pipe::of(finished);
    if (std::erase(pipes, &retired) == 0) {
        report("CloseDataPipe for a pipe that it does not have");
        return E_INVALIDARG;
    }
    ++pipes_retired;
    retired.is_retired = true;
    retired.state = pipe::phase::closed;
    run_hook(on_close_pipe, retired);
    return S_OK;
}

HRESULT resource::Abandon() {
    abandoned = true;
    run_hook(on_abandon, *this);
    return S_OK;
}

} // namespace rangeherd::host
