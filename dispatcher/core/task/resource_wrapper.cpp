// What a resource is and how it performs. Its pipes come and go in resource_pipes.cpp.
#include "dispatcher/core/task/resource_wrapper.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/stat/stat_dispatch.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::resource_wrapper;

// `read_rating` puts this in before asking, so 255 coming back means that the host named nothing.
constexpr u8 unset_rating = 255;

// `id` is empty until GetId has answered.
void must_succeed(HRESULT result, const char* call, const IResource* resource, std::string_view id) {
    MISTAKE_ASSERT(SUCCEEDED(result),
                   "A resource whose GetType, GetNatState, GetId, GetExperienceSpeed, GetLevel or GetUsePriority fails",
                   concat("resource ", resource, " id: ", id, " answered ", call, " with ", result));
}

} // namespace

// The usable score, level and use priority start from the configuration, so they hold a value even
// when the host gives none. The type, NAT state, id and experience speed have no such default, and
// their calls must succeed.
resource_wrapper::resource_wrapper(IResource* resource, wrapper_owner& owner, wrapper_manager& manager)
    : _inner_res_ptr(resource), _owner(&owner), _mgr_ptr(&manager),
      _max_pipe_count_can_create(dispatch_config::get_instance()._max_pipe_on_same_host),
      _usable_score(dispatch_config::get_instance()._server_usable_score_define),
      _level{dispatch_config::get_instance()._default_res_level},
      _use_priority{dispatch_config::get_instance()._default_res_use_priority} {
    must_succeed(resource->GetNatState(&_nat_state), "GetNatState", resource, {});
    must_succeed(resource->GetType(&_res_type), "GetType", resource, {});
    LOG_DEBUG(log, " _res_type : ", _res_type, " _is_acc_cdn: ", is_acc_cdn());

    CStringSetter id_setter(&_res_id);
    must_succeed(resource->GetId(&id_setter), "GetId", resource, {});
    must_succeed(resource->GetExperienceSpeed(&_experience_speed), "GetExperienceSpeed", resource, _res_id);
    _is_origin_resource = resource->IsOriginResource() == S_OK;
    // Both are called for their effect: a rating that the host can already name is cached, and
    // later calls need not ask.
    res_level();
    res_use_priority();
}

// Defined here, where data_pipe_wrapper.h is included, since destroying `_pipe_vec` releases the
// wrappers.
resource_wrapper::~resource_wrapper() = default;

const std::string& resource_wrapper::get_res_id() const {
    // An id that was empty at construction is asked for again until one comes; after that it stays
    // as it is.
    if (_res_id.empty()) {
        CStringSetter setter(&_res_id);
        _inner_res_ptr->GetId(&setter);
    }
    return _res_id;
}

// Asks on every call and overwrites `_host_name`, so a returned reference changes with the next
// call. Keep a copy where the name must last, as `wrap_pipe` does.
const std::string& resource_wrapper::get_host_name() {
    CStringSetter setter(&_host_name);
    _inner_res_ptr->GetHost(&setter);
    return _host_name;
}

std::string resource_wrapper::dump_res() const {
    std::string text = concat(" res ptr: ", this, " id: ", get_res_id(), " inner: ", get_inner_res(), " pipe_vec: [");
    for (std::size_t i = 0; i < _pipe_vec.size(); ++i)
        text += concat(i == 0 ? "" : " ,", " ", i + 1, " ", _pipe_vec[i].get());
    return text + " ]";
}

u32 resource_wrapper::max_pipe_count() const {
    // A host that writes nothing leaves 0, and `can_create_pipe` then refuses.
    u32 count = 0;
    _inner_res_ptr->GetMaxPipeCount(&count);
    return count;
}

u32 resource_wrapper::get_experience_speed() const {
    // The origin's figure is renewed in place, so a call that writes nothing leaves the previous
    // one.
    if (_is_origin_resource) _inner_res_ptr->GetExperienceSpeed(&_experience_speed);
    return _experience_speed;
}

u32 resource_wrapper::get_usable_score() const {
    _inner_res_ptr->GetUsableScore(&_usable_score);
    return _usable_score;
}

u32 resource_wrapper::res_level() const { return read_rating(_level, &IResourcePriority::GetLevel, "GetLevel"); }

u32 resource_wrapper::res_use_priority() const {
    return read_rating(_use_priority, &IResourcePriority::GetUsePriority, "GetUsePriority");
}

// Asks until the host names a value, then sticks to it. With a default of 5, an answer of 3 is
// cached and returned from then on; no answer, or a resource without `IResourcePriority`, gives 5
// and the next call asks again. 0 counts as a named value.
u32 resource_wrapper::read_rating(rating& cached, rating_getter getter, const char* name) const {
    if (cached.is_named) return cached.value;
    if (const auto face = query<IResourcePriority>(*_inner_res_ptr)) {
        u8 value = unset_rating;
        must_succeed((face.get()->*getter)(&value), name, _inner_res_ptr.get(), _res_id);
        if (value != unset_rating) cached = {value, true};
    }
    return cached.value;
}

// The current maxima start over, while `_recent_max_speed` and `_highest_speed` carry on from
// earlier calls and so outlast the pipes that reached them.
void resource_wrapper::calc_speed_stat() {
    _max_speed = unknown_speed;
    _max_avg_speed = unknown_speed;
    u64 speed_sum = 0;
    u64 connect_time_sum = 0;
    u32 connect_times = 0;
    for (const auto& pipe : _pipe_vec) {
        speed_sum += known_or(pipe->get_pipe_speed(), 0);
        _max_speed = max_known(_max_speed, pipe->get_pipe_speed());
        _max_avg_speed = max_known(_max_avg_speed, pipe->get_transfer_avg_speed());
        _recent_max_speed = max_known(_recent_max_speed, pipe->get_recent_max_speed());
        // Pipes without a known connect time are left out of the average: 100, 300 and unknown
        // give 400 / 2 = 200.
        if (const u32 connect_time = pipe->get_connect_time(); is_known(connect_time)) {
            connect_time_sum += connect_time;
            ++connect_times;
        }
    }
    // Summed in 64 bits, because two pipes at 3000000000 would already overflow a u32.
    _speed_sum = saturate(speed_sum);
    _avg_connect_time = connect_times != 0 ? saturate(connect_time_sum / connect_times) : unknown_time;
    _highest_speed = max_known(_highest_speed, _max_speed);
}

void resource_wrapper::add_to(stat_dispatch& statistics) const {
    if (_is_used) {
        stat_resource record;
        make_stat_used_res(record);
        statistics.add_used_resource(record);
    } else {
        statistics.add_unused_resource(get_res_id(), get_experience_speed(), get_usable_score());
    }
}

void resource_wrapper::make_stat_used_res(stat_resource& record) const {
    LOG_SCOPE(log, debug, "make_stat_used_res() begin...", "make_stat_used_res() end.");
    record.set_source(get_res_id(), get_experience_speed(), get_usable_score());
    record.set_abandoned(false, is_abandoned());
    // Covers the pipes held at this moment; one that was deleted earlier does not appear in the
    // record.
    for (const auto& pipe : _pipe_vec) {
        stat_pipe pipe_record;
        pipe->fill_pipe_stat(pipe_record);
        record.add_pipe(pipe_record);
    }
    record.dump_to_log();
}

} // namespace rangeherd
