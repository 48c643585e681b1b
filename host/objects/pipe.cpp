/*
 * Simulates one connection to a source. The module opens the pipe and assigns it ranges; the
 * simulation, driven through hooks, connects it, picks the next work, delivers or discards bytes
 * and reports failures as events. Since the module may call back into the pipe during an event,
 * state is updated before the event that announces it. Calls that break the contract are reported
 * to the source but mostly still carried out.
 */
#include "host/objects/pipe.h"

#include "host/objects/engine.h"

namespace rangeherd::host {

pipe::pipe(resource& its_resource) : pipe_traits(its_resource.new_pipes), source(its_resource) {}

void pipe::begin_connect() {
    state = phase::connecting;
    raise(&IDataPipeEvents::notify_connect_begin);
}

bool pipe::accept_connect() {
    // A callback may close the pipe, or close and open it again. In the second case the state is
    // connecting once more, but opens has gone from, say, 1 to 2, so the old attempt stops here
    // instead of finishing the new one.
    const auto still_connecting = [this, attempt = opens] { return state == phase::connecting && opens == attempt; };
    if (still_connecting()) raise(&IDataPipeEvents::notify_connect_ok);
    if (still_connecting()) raise(&IDataPipeEvents::notify_handshake_begin);
    return still_connecting();
}

void pipe::finish_connect() {
    if (!accept_connect()) return;
    state = phase::connected;
    raise(&IDataPipeEvents::notify_handshake_ok);
}

void pipe::connect() {
    begin_connect();
    finish_connect();
}

// The bytes leave all three sets before the event, so a module that assigns new ranges from within
// OnRecvData works on current figures.
void pipe::receive(range bytes) {
    source.owner.needed.remove(bytes);
    assigned.remove(bytes);
    fetching.remove(bytes);
    if (speaks == protocol::server) expected_pos = bytes.end();
    raise(&IDataPipeEvents::OnRecvData, bytes.pos, bytes.length);
}

// The bytes stay needed and assigned, since they were not accepted. Only the position in a
// server's stream moves on.
void pipe::discard(range bytes) {
    if (speaks == protocol::server) expected_pos = bytes.end();
    raise(&IDataPipeEvents::OnRecvDataDiscard, bytes.pos, bytes.length);
}

void pipe::fail(u32 error_no) {
    // Ending first lets the module reopen the pipe from within the failure event without having
    // the new attempt wiped out.
    end_connection(phase::failed);
    raise(&IDataPipeEvents::notify_failure, error_no);
}

void pipe::end_connection(phase next) {
    state = next;
    assigned.clear();
    fetching.clear();
    expected_pos = no_position;
}

// The order in which the module listed its ranges is its priority, which the merged set no longer
// shows. If it listed position 100 before position 0, work at 100 is returned first for as long as
// any is left there.
std::optional<range> pipe::next_work() const {
    for (const range& listed : last_change) {
        if (const auto work = assigned.first_within(listed)) return work;
    }
    return assigned.first_within(range{});
}

void pipe::check_attached(const char* call) const {
    if (_was_detached) source.report(std::string(call) + " on a detached pipe");
}

void pipe::check_ranges() const {
    const range file = source.owner.whole_file();
    for (const range& bytes : last_change) {
        if (bytes.empty() || bytes.is_open()) continue;
        // An end below the start means that position plus length wrapped around.
        if (bytes.end() < bytes.pos || !file.contains(bytes)) {
            source.report("range " + bytes.to_string() + "lies beyond the file size");
        }
    }
    // Judged as merged: the pieces of one open request cut at priority borders still ask for what is held from its
    // start on.
    for (const range& bytes : assigned.ranges()) {
        // Ranges outside the file are skipped, as the loop above has reported them already.
        if (!bytes.is_open() && file.contains(bytes) && !source.ever_held(bytes)) {
            source.report("range " + bytes.to_string() + "was never held by the source");
        }
    }
}

HRESULT pipe::answer(bool yes) const {
    check_attached("a query");
    return yes_if(yes);
}

HRESULT pipe::answer(u32 value, u32* out) const {
    check_attached("a query");
    return deliver(value, out);
}

HRESULT pipe::answer(const range_set& ranges, IRangesSetter* out) const {
    check_attached("a query");
    // A pipe that is not open still calls the setter, with no ranges.
    return is_open() ? deliver(ranges.ranges(), out) : out->SetRanges(0, nullptr);
}

// The class implements the interfaces of all protocols, so those that do not fit this pipe must be
// refused here. Whatever is not listed is left to the general lookup.
bool pipe::offers(const IID& wanted) const {
    if (wanted == IP2pDataPipe::iid || wanted == IP2pDataPipe2::iid) return speaks == protocol::p2p;
    if (wanted == IBtDataPipe::iid) return speaks == protocol::bt;
    if (wanted == IEmuleDataPipe::iid) return speaks == protocol::emule;
    if (wanted == IP2pPipeInfo::iid) return speaks != protocol::server && has_peer_info;
    if (wanted == IStatObject::iid) return ip.has_value();
    return true;
}

HRESULT pipe::QueryInterface(const IID& wanted, void** out) {
    if (offers(wanted)) return counted::QueryInterface(wanted, out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT pipe::AttachEvent(IDataPipeEvents* sink) {
    if (_sink != nullptr) return E_FAIL;
    // Detaching the temporary pointer leaves its reference with the pipe, which holds it until
    // DetachEvent.
    _sink = com_ptr(sink).detach();
    _was_detached = false;
    return S_OK;
}

HRESULT pipe::DetachEvent(IDataPipeEvents* sink) {
    check_attached("DetachEvent");
    if (sink != _sink) return E_FAIL;
    _was_detached = true;
    // Takes over the reference from AttachEvent without adding one, and clears the member first,
    // because the release may destroy the sink and lead back into this pipe.
    com_ptr<IDataPipeEvents>::adopt(std::exchange(_sink, nullptr)).reset();
    return S_OK;
}

HRESULT pipe::GetCanDownloadRanges(IRangesSetter* out) {
    const range file = source.owner.whole_file();
    // The last range reaches furthest, so it alone decides. If a source holds 0 to 120 of a file
    // of 100 bytes, the module is told 0 to 100.
    const bool needs_clipping = !source.holds.empty() && source.holds.ranges().back().end() > file.end();
    return needs_clipping ? answer(source.holds.within(file), out) : answer(source.holds, out);
}

// Each call replaces the whole assignment. What is being fetched is left alone, and the hook runs
// last so that it sees the new ranges.
HRESULT pipe::ChangeRanges(range_array ranges) {
    check_attached("ChangeRanges");
    ++changes;
    last_change.assign(ranges.begin(), ranges.end());
    assigned = range_set(last_change);
    check_ranges();
    run_hook(on_change_ranges, *this);
    return S_OK;
}

HRESULT pipe::GetExpectedPos(u64* out) {
    check_attached("a query");
    return deliver(is_open() ? expected_pos : no_position, out);
}

HRESULT pipe::Open() {
    check_attached("Open");
    if (source.passive) source.report("Open on a passive resource");
    // Must grow with each attempt, as accept_connect tells attempts apart by it.
    ++opens;
    state = phase::connecting;
    // Without range support the data can only start at the beginning of the file.
    if (!supports_ranges) expected_pos = 0;
    run_hook(on_open, *this);
    return S_OK;
}

HRESULT pipe::Close() {
    check_attached("Close");
    ++closes;
    end_connection(phase::closed);
    run_hook(on_close, *this);
    return S_OK;
}

HRESULT pipe::SetMinExpectedSumLength(u32 length) {
    check_attached("SetMinExpectedSumLength");
    if (length == 0) return E_INVALIDARG;
    min_expected_length = length;
    return S_OK;
}

// Also allowed on a detached pipe: it is the module's first call when the engine hands a pipe back to it.
HRESULT pipe::GetResource(IResource** out) {
    *out = com_ptr<IResource>(&source).detach();
    return S_OK;
}

HRESULT pipe::SetRangeChangeFlag(u32 flag) {
    check_attached("SetRangeChangeFlag");
    range_change_flag = flag;
    return S_OK;
}

HRESULT pipe::GetMinExpectedSumLength(u32* out) {
    // The answer is written before the hook runs, so a change made by the hook shows at the next
    // read.
    const HRESULT result = answer(min_expected_length, out);
    run_hook(on_min_expected_length_read, *this);
    return result;
}

HRESULT pipe::IsHyperSpeedMode(u32* out) {
    // An empty value means that the pipe lacks this mode; the hook is then not run.
    if (!hyper_speed) return E_NOTIMPL;
    const HRESULT result = answer(*hyper_speed ? 1 : 0, out);
    run_hook(on_hyper_speed_call, *this);
    return result;
}

HRESULT pipe::SetHyperSpeedMode(u32 on) {
    check_attached("SetHyperSpeedMode");
    if (!hyper_speed) return E_NOTIMPL;
    hyper_speed = on != 0;
    run_hook(on_hyper_speed_call, *this);
    return S_OK;
}

// A set seed value overrides the comparison of the held ranges with the whole file.
HRESULT pipe::IsSeed() { return answer(seed ? *seed : source.holds.contains(source.owner.whole_file())); }

HRESULT pipe::GetStatData(void** out) {
    com_ptr<data_node> figures = source.owner.owner.make_data_node();
    figures->integers["ip"] = ip.value_or(0);
    *out = static_cast<IHostData*>(figures.detach());
    return S_OK;
}

} // namespace rangeherd::host
