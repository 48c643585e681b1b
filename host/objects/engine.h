#pragma once

#include "host/objects/data_node.h"
#include "host/objects/ordered_pool.h"
#include "host/objects/resource.h"
#include "host/objects/task.h"
#include "host/objects/timer_service.h"
#include "host/objects/value_store.h"

#include <deque>

namespace rangeherd::host {

struct speed_limit_service final : counted<ISpeedLimitService> {
    u32 bytes_per_second = all_ones;

    HRESULT RANGEHERD_CALL GetSpeedLimit(u32* out) override { return deliver(bytes_per_second, out); }
};

struct upload_service final : counted<IStatUploadService> {
    struct upload {
        std::string name;
        com_ptr<data_node> tree; // a copy
    };
    std::vector<upload> received;

    HRESULT RANGEHERD_CALL UploadStat(string_ref name, IHostData* data) override;
};

// The root object. It owns every other object of the engine, and so must outlive the module's use of them.
class engine final : public counted<IQuarrowHost> {
public:
    static constexpr u32 default_start_tick = 1'000'000;
    static constexpr std::size_t max_resources = 16384;
    static constexpr std::size_t max_pipes = max_resources;

    // Room for `room` resources and as many pipes at once; a scenario's engine has the most.
    explicit engine(u32 start_tick = default_start_tick, std::size_t room = max_resources)
        : timers(start_tick), resources(room), pipes(room) {}

    // A `size` of 0 is unknown.
    task& add_task(u64 size) { return tasks.emplace_back(*this, size); }

    void advance(u64 ms) { timers.advance(ms); }

    com_ptr<data_node> make_data_node() const { return data_node::make(_data_census); }

    // Records a breach of the contract by the module. A repeat is not recorded again.
    void report(const std::string& violation);

    // Reports every reference, timer, subscription and service that is still there.
    void report_leftovers();

    // The references that others hold to the engine's objects, live data nodes included.
    int outstanding_references() const;

    // The service that the module has registered under that identifier, or null.
    IUnknown* registered(const IID& service) const;

    timer_service timers;
    value_store settings;
    value_store statistics;
    speed_limit_service speed_limit;
    upload_service uploads;

    std::deque<task> tasks;
    ordered_pool<resource> resources;
    ordered_pool<pipe> pipes;

    std::vector<IID> withheld;                // services that QueryService denies
    bool refuses_objects = false;             // CreateObject fails
    std::vector<IQuarrowEvents*> subscribers; // borrowed until UnadviseEvents
    std::vector<std::string> violations;

    HRESULT RANGEHERD_CALL AdviseEvents(IQuarrowEvents* sink) override;
    HRESULT RANGEHERD_CALL UnadviseEvents(IQuarrowEvents* sink) override;
    HRESULT RANGEHERD_CALL RegisterService(const IID& service, IUnknown* object) override;
    HRESULT RANGEHERD_CALL UnregisterService(const IID& service) override;
    HRESULT RANGEHERD_CALL QueryService(const IID& service, void** out) override;
    HRESULT RANGEHERD_CALL CreateObject(const CLSID& clsid, const IID& wanted, void** out) override;

private:
    using holdings = std::vector<std::pair<std::string, int>>;

    // Each object that is referenced, by name and with its count.
    holdings referenced_objects() const;

    data_node::census _data_census = std::make_shared<int>();
    std::vector<std::pair<IID, IUnknown*>> _registered; // borrowed until UnregisterService
};

} // namespace rangeherd::host
