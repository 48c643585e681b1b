#pragma once

#include "dispatcher/core/task/resource_wrapper.h"

#include <map>
#include <memory>
#include <span>

namespace rangeherd {

// The resources and pipes of one task. The module abandons resources by itself, so the host may in good faith name
// one that is gone; that is logged and changes nothing.
class wrapper_manager final : public resource_getter {
public:
    explicit wrapper_manager(wrapper_owner& owner) : _owner(&owner) {}

    void get_all_pipes(pipe_list& out) const override;
    void get_all_resources(resource_list& out) const override;
    void get_resource_ptrs(std::vector<IResource*>& out) const;
    void get_pipe_ptrs(std::vector<IDataPipe*>& out) const;
    u32 get_resource_count() const { return count_of(_resource_map); }
    u32 get_all_pipe_count() const { return count_of(_pipe_ptr_map); }
    u32 get_resource_pipe_count(IResource* res_ptr) const;
    bool is_in(IResource* res_ptr) const { return _resource_map.contains(res_ptr); }
    bool is_in(IDataPipe* pipe_ptr) const { return find(pipe_ptr) != nullptr; }

    template <class Test>
    bool any_resource(Test test) const {
        return std::any_of(_resource_map.begin(), _resource_map.end(),
                           [&](const auto& entry) { return test(*entry.second); });
    }

    void insert_resource(IResource* res_ptr);
    void insert_resource(std::span<IResource* const> resources);
    void remove_resource(IResource* res_ptr);
    void remove_resource_except(IResource* res_ptr);
    void abandon_resource(IResource* res_ptr);
    void abandon_resource_except(IResource* res_ptr);

    // Closing calls the host, so the owner does this while it is still whole, not in its destructor.
    void clear_all_wrapper();

    // For the resource wrappers, which own the pipes.
    void insert_pipe(IDataPipe* pipe_ptr, data_pipe_wrapper* wrapper);
    void remove_pipe(IDataPipe* pipe_ptr);

    // For pipes that the host made, or wants back.
    bool insert_outter_pipe(IDataPipe* pipe_ptr, bool connected);
    bool remove_outter_pipe(IDataPipe* pipe_ptr);
    void take_pipe(IDataPipe* pipe_ptr);

private:
    resource_wrapper* find(IResource* res_ptr) const;
    data_pipe_wrapper* find(IDataPipe* pipe_ptr) const;
    resource_wrapper* find_or_warn(IResource* res_ptr, std::string_view operation) const;
    resource_list resources_except(const resource_wrapper* kept) const;
    void drop_resource(resource_wrapper& resource);

    wrapper_owner* _owner;
    std::map<IResource*, std::unique_ptr<resource_wrapper>> _resource_map;

    // In the order of the host's pointers. Flat, because every cycle and tick walks it and few change it.
    std::vector<std::pair<IDataPipe*, data_pipe_wrapper*>> _pipe_ptr_map;
};

} // namespace rangeherd
