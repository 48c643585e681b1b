/*
 * Acts as the host that the module talks to: it hands out services and data objects, and keeps the
 * module's event sinks and registered services as borrowed pointers. Breaches of the contract end
 * up as text in one list. At the end of a run the reference counts of the objects are gathered,
 * and whatever is still held, attached or registered is written to that same list.
 */
#include "host/objects/engine.h"

#include <algorithm>

namespace rangeherd::host {

HRESULT upload_service::UploadStat(string_ref name, IHostData* data) {
    if (data == nullptr) return E_POINTER;
    // The clone gets no census, so stored uploads do not count as live data objects, and later
    // changes by the module do not reach them.
    received.push_back({std::string(name.view()), static_cast<data_node*>(data)->clone()});
    return S_OK;
}

void engine::report(const std::string& violation) {
    // A fault tends to repeat in every cycle, and the first few tell all there is to know.
    constexpr std::size_t most_violations = 100;
    // Compares the full text, so the same fault with another number in it counts as new.
    const bool is_new = std::find(violations.begin(), violations.end(), violation) == violations.end();
    if (is_new && violations.size() < most_violations) violations.push_back(violation);
}

engine::holdings engine::referenced_objects() const {
    holdings held;
    const auto note = [&held](const std::string& name, int count) {
        // Negative counts are noted too: they mean that an object was released more often than it
        // was referenced.
        if (count != 0) held.emplace_back(name, count);
    };
    note("the root object", references());
    note("the timer service", timers.references());
    note("the settings", settings.references());
    note("the statistics store", statistics.references());
    note("the speed limit", speed_limit.references());
    note("the upload service", uploads.references());
    // The engine's own share of the census is subtracted. With three live nodes the use count is
    // 4, and 3 is noted.
    note("data objects", static_cast<int>(_data_census.use_count() - 1));
    for (const task& each : tasks) note("a task", each.references());
    for (const resource& each : resources.all()) note(each.id, each.references());
    for (const pipe& each : pipes.all()) note("a pipe of " + each.source.id, each.references());
    return held;
}

int engine::outstanding_references() const {
    int total = 0;
    for (const auto& [name, count] : referenced_objects()) total += count;
    return total;
}

// Tasks share one name, so two of them with equal counts yield the same text and report records it
// once.
void engine::report_leftovers() {
    for (const auto& [name, count] : referenced_objects()) {
        report(std::to_string(count) + " reference(s) left on " + name);
    }
    for (const pipe& each : pipes.all()) {
        if (each.is_attached()) each.source.report("a pipe was left attached");
    }
    if (!timers.pending().empty()) report(std::to_string(timers.pending().size()) + " timer(s) left running");
    if (!subscribers.empty() || settings.subscriber_count() != 0) report("a subscription was left behind");
    if (!_registered.empty()) report("a service was left registered");
}

// Adds no reference; the pointer is valid only as long as the registrant keeps the object alive.
IUnknown* engine::registered(const IID& service) const {
    for (const auto& [id, object] : _registered) {
        if (id == service) return object;
    }
    return nullptr;
}

HRESULT engine::AdviseEvents(IQuarrowEvents* sink) {
    subscribers.push_back(sink);
    return S_OK;
}

// Removes every entry of that sink, even if it was subscribed more than once, and fails if there
// was none.
HRESULT engine::UnadviseEvents(IQuarrowEvents* sink) { return std::erase(subscribers, sink) != 0 ? S_OK : E_FAIL; }

HRESULT engine::RegisterService(const IID& service, IUnknown* object) {
    if (registered(service) != nullptr) return E_FAIL;
    _registered.emplace_back(service, object);
    return S_OK;
}

HRESULT engine::UnregisterService(const IID& service) {
    return std::erase_if(_registered, [&](const auto& entry) { return entry.first == service; }) != 0 ? S_OK : E_FAIL;
}

HRESULT engine::QueryService(const IID& service, void** out) {
    *out = nullptr;
    // Comes first, so that a withheld service is denied whether the engine or the module provides
    // it.
    if (std::find(withheld.begin(), withheld.end(), service) != withheld.end()) return E_NOINTERFACE;
    if (service == IAsynTimerService::iid) return timers.QueryInterface(service, out);
    if (service == ISettingService::iid) return settings.QueryInterface(service, out);
    if (service == IStatDat::iid) return statistics.QueryInterface(service, out);
    if (service == ISpeedLimitService::iid) return speed_limit.QueryInterface(service, out);
    if (service == IStatUploadService::iid) return uploads.QueryInterface(service, out);
    // The engine's own services were tried before this, so one registered under the same
    // identifier does not replace them here.
    IUnknown* const object = registered(service);
    return object != nullptr ? object->QueryInterface(service, out) : E_NOINTERFACE;
}

HRESULT engine::CreateObject(const CLSID& clsid, const IID& wanted, void** out) {
    *out = nullptr;
    if (clsid != CLSID_HostData) return CLASS_E_CLASSNOTAVAILABLE;
    // The temporary pointer lets go at the end of the statement. The node lives on through the
    // reference that QueryInterface gave out, or is deleted if the wanted interface is not
    // offered.
    return refuses_objects ? E_FAIL : make_data_node()->QueryInterface(wanted, out);
}

} // namespace rangeherd::host
