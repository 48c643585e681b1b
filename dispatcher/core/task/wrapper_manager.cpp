#include "dispatcher/core/task/wrapper_manager.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::wrapper_manager;

std::string address_and_id(IResource* res_ptr) {
    std::string id;
    CStringSetter setter(&id);
    res_ptr->GetId(&setter);
    return concat(res_ptr, " id: ", id);
}

// Where that pipe's entry is, or belongs.
auto place_of(const IDataPipe* pipe_ptr, const auto& entries) {
    return std::partition_point(entries.begin(), entries.end(),
                                [&](const auto& entry) { return std::less<>{}(entry.first, pipe_ptr); });
}

} // namespace

void wrapper_manager::get_all_pipes(pipe_list& out) const {
    if (out.empty()) out.reserve(_pipe_ptr_map.size());
    for (const auto& [inner, wrapper] : _pipe_ptr_map) out.push_back(wrapper);
}

void wrapper_manager::get_all_resources(resource_list& out) const {
    for (const auto& [inner, wrapper] : _resource_map) out.push_back(wrapper.get());
}

void wrapper_manager::get_resource_ptrs(std::vector<IResource*>& out) const {
    for (const auto& [inner, wrapper] : _resource_map) out.push_back(inner);
}

void wrapper_manager::get_pipe_ptrs(std::vector<IDataPipe*>& out) const {
    for (const auto& [inner, wrapper] : _pipe_ptr_map) out.push_back(inner);
}

u32 wrapper_manager::get_resource_pipe_count(IResource* res_ptr) const {
    const resource_wrapper* resource = find_or_warn(res_ptr, "get_resource_pipe_count");
    return resource != nullptr ? resource->get_pipe_count() : 0;
}

void wrapper_manager::insert_resource(IResource* res_ptr) {
    LOG_TRACE(log, "insert_resource : ", address_and_id(res_ptr));
    MISTAKE_ASSERT(!is_in(res_ptr), "A resource inserted twice", concat("resource ", address_and_id(res_ptr)));
    const resource_wrapper* resource =
        _resource_map.emplace(res_ptr, std::make_unique<resource_wrapper>(res_ptr, *_owner, *this)).first->second.get();
    LOG_TRACE(log, "insert_resource: ", res_ptr, " succ.", "res id: ", resource->get_res_id(),
              " res_wrapper_ptr: ", resource, " experience_speed: ", resource->get_experience_speed(),
              " usable score: ", resource->get_usable_score());
}

void wrapper_manager::insert_resource(std::span<IResource* const> resources) {
    LOG_SCOPE(log, trace, concat("insert_resource vec:", resources.size()), " exit insert_resource vec ");
    for (IResource* res_ptr : resources) insert_resource(res_ptr);
}

void wrapper_manager::remove_resource(IResource* res_ptr) {
    LOG_DEBUG(log, "remove_resource : ", address_and_id(res_ptr), " is pasv:", res_ptr->IsPassive() == S_OK);
    resource_wrapper* resource = find(res_ptr);
    if (resource == nullptr) {
        LOG_TRACE(log, "remove_resource not in!! : ", address_and_id(res_ptr));
        return;
    }
    if (stat_dispatch* statistics = _owner->stat_for_removed_resources()) resource->add_to(*statistics);
    drop_resource(*resource);
    LOG_DEBUG(log, "remove_resource : ", res_ptr, " succ.");
}

void wrapper_manager::remove_resource_except(IResource* res_ptr) {
    LOG_TRACE(log, "remove_resource_except : ", address_and_id(res_ptr));
    const resource_wrapper* kept = find_or_warn(res_ptr, "remove_resource_except");
    if (kept == nullptr) return;
    for (resource_wrapper* resource : resources_except(kept)) drop_resource(*resource);
    LOG_TRACE(log, "exit remove_resource_except : ", res_ptr);
}

void wrapper_manager::abandon_resource(IResource* res_ptr) {
    LOG_TRACE(log, "abandon_resource : ", address_and_id(res_ptr));
    resource_wrapper* resource = find(res_ptr);
    if (resource == nullptr) {
        LOG_TRACE(log, "abandon_resource fail not in: ", address_and_id(res_ptr));
        return;
    }
    resource->abandon();
    LOG_TRACE(log, "abandon_resource succ: ", address_and_id(res_ptr));
}

void wrapper_manager::abandon_resource_except(IResource* res_ptr) {
    LOG_TRACE(log, "abandon_resource_except : ", address_and_id(res_ptr));
    const resource_wrapper* kept = find_or_warn(res_ptr, "abandon_resource_except");
    if (kept == nullptr) return;
    for (resource_wrapper* resource : resources_except(kept)) resource->abandon();
    LOG_TRACE(log, "exit abandon_resource_except : ", address_and_id(res_ptr));
}

void wrapper_manager::clear_all_wrapper() {
    LOG_SCOPE(log, trace, "enter clear_all_wrapper", "exit clear_all_wrapper");
    while (!_resource_map.empty()) drop_resource(*_resource_map.begin()->second);
    RELEASE_ASSERT(_pipe_ptr_map.empty());
}

void wrapper_manager::insert_pipe(IDataPipe* pipe_ptr, data_pipe_wrapper* wrapper) {
    LOG_TRACE(log, "insert_pipe : ", pipe_ptr);
    RELEASE_ASSERT(!is_in(pipe_ptr));
    _pipe_ptr_map.emplace(place_of(pipe_ptr, _pipe_ptr_map), pipe_ptr, wrapper);
    LOG_TRACE(log, "insert_pipe : ", pipe_ptr, " succ");
}

void wrapper_manager::remove_pipe(IDataPipe* pipe_ptr) {
    LOG_TRACE(log, "remove_pipe : ", pipe_ptr);
    RELEASE_ASSERT(is_in(pipe_ptr));
    _pipe_ptr_map.erase(place_of(pipe_ptr, _pipe_ptr_map));
    LOG_TRACE(log, "remove_pipe succ : ", pipe_ptr);
}

bool wrapper_manager::insert_outter_pipe(IDataPipe* pipe_ptr, bool connected) {
    LOG_TRACE(log, "insert_outter_pipe : ", pipe_ptr);
    MISTAKE_ASSERT(!is_in(pipe_ptr), "A pipe inserted twice", find(pipe_ptr)->pipe_brief());
    com_ptr<IResource> res_ptr;
    pipe_ptr->GetResource(res_ptr.put());
    resource_wrapper* resource = find_or_warn(res_ptr.get(), "insert_outter_pipe");
    if (resource == nullptr || resource->attach_pipe_wrapper(pipe_ptr, connected) == nullptr) return false;
    LOG_TRACE(log, "insert_outter_pipe succ: ", pipe_ptr);
    return true;
}

bool wrapper_manager::remove_outter_pipe(IDataPipe* pipe_ptr) {
    LOG_TRACE(log, "remove_outter_pipe : ", pipe_ptr);
    data_pipe_wrapper* pipe = find(pipe_ptr);
    if (pipe == nullptr) {
        LOG_ERROR(log, "remove outter pipe failed.: ", pipe_ptr);
        return false;
    }
    pipe->get_res_wrapper()->delete_pipe(pipe);
    LOG_TRACE(log, "exit remove_outter_pipe : ", pipe_ptr);
    return true;
}

void wrapper_manager::take_pipe(IDataPipe* pipe_ptr) {
    LOG_TRACE(log, "take_pipe : ", pipe_ptr);
    data_pipe_wrapper* pipe = find(pipe_ptr);
    if (pipe == nullptr) {
        LOG_ERROR(log, "take_pipe failed.: ", pipe_ptr);
        return;
    }
    pipe->get_res_wrapper()->take_pipe(pipe);
    LOG_TRACE(log, "exit take_pipe : ", pipe_ptr);
}

resource_wrapper* wrapper_manager::find(IResource* res_ptr) const {
    const auto found = _resource_map.find(res_ptr);
    return found != _resource_map.end() ? found->second.get() : nullptr;
}

data_pipe_wrapper* wrapper_manager::find(IDataPipe* pipe_ptr) const {
    const auto found = place_of(pipe_ptr, _pipe_ptr_map);
    return found != _pipe_ptr_map.end() && found->first == pipe_ptr ? found->second : nullptr;
}

resource_wrapper* wrapper_manager::find_or_warn(IResource* res_ptr, std::string_view operation) const {
    resource_wrapper* resource = find(res_ptr);
    if (resource == nullptr) LOG_WARN(log, operation, " not in: ", res_ptr);
    return resource;
}

resource_list wrapper_manager::resources_except(const resource_wrapper* kept) const {
    resource_list others;
    get_all_resources(others);
    std::erase(others, kept);
    return others;
}

// The resource leaves before its pipes are closed, so that a host that calls back from there no longer finds it.
void wrapper_manager::drop_resource(resource_wrapper& resource) {
    if (resource.has_left()) return;
    resource._has_left = true;
    std::unique_ptr<resource_wrapper> owner = std::move(_resource_map.extract(resource.get_inner_res()).mapped());
    resource.delete_all_pipes();
    call_scope::retire(std::move(owner));
}

} // namespace rangeherd
