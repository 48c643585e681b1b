// Measures a task's resources and puts them in the order in which they are asked for pipes.
#include "dispatcher/connect_dispatch/task/connect_dumps.h"
#include "dispatcher/core/services/dispatch_config.h"

namespace rangeherd {

namespace {

// The sort keys of a resource. The host is asked for them once, so that they cannot change during a sort.
struct ranked_resource {
    explicit ranked_resource(resource_wrapper* ranked)
        : resource(ranked), is_origin(ranked->is_origin_resource()),
          is_measured(is_known(ranked->get_recent_max_speed())) {
        const u64 use_priority = ranked->res_use_priority();
        promise = use_priority * ranked->res_level();
        worth = is_measured ? use_priority * ranked->get_recent_max_speed() : promise;
    }

    resource_wrapper* resource;
    bool is_origin;
    bool is_measured;
    u64 promise; // by the host's rating alone
    u64 worth;   // by its speed, once it has one
};

bool res_speed_priority_greater(const ranked_resource& a, const ranked_resource& b) {
    if (a.is_origin || b.is_origin) return !b.is_origin;
    if (a.is_measured != b.is_measured) return a.is_measured;
    return a.worth > b.worth;
}

bool res_priority_level_greater(const ranked_resource& a, const ranked_resource& b) {
    if (a.is_origin || b.is_origin) return !b.is_origin;
    return a.promise > b.promise;
}

// The host's ratings give out the places. The measured resources then trade theirs among each other by speed, so an
// untried server that is rated highly still gets its turn.
void sort_by_rating_then_speed(std::vector<ranked_resource>& ranked) {
    std::vector<ranked_resource> measured;
    std::copy_if(ranked.begin(), ranked.end(), std::back_inserter(measured),
                 [](const ranked_resource& entry) { return entry.is_measured; });
    std::stable_sort(ranked.begin(), ranked.end(), res_priority_level_greater);
    std::stable_sort(measured.begin(), measured.end(), res_speed_priority_greater);

    auto next_fastest = measured.begin();
    for (ranked_resource& place : ranked)
        if (place.is_measured) place = *next_fastest++;
}

bool depends_on_peers(const connect_cycle& cycle) {
    const u8 link_rank = cycle.status.settings._exp_link_rank;
    return !cycle.task.is_ordinary() || (link_rank >= middle_link_rank && link_rank != no_link_rank);
}

void sort_res_vec(const connect_cycle& cycle, resource_list& resources) {
    std::vector<ranked_resource> ranked(resources.begin(), resources.end());
    if (depends_on_peers(cycle))
        std::stable_sort(ranked.begin(), ranked.end(), res_speed_priority_greater);
    else
        sort_by_rating_then_speed(ranked);
    std::transform(ranked.begin(), ranked.end(), resources.begin(),
                   [](const ranked_resource& entry) { return entry.resource; });
}

// Null for a peer without a pipe, which alone could tell whether it is a seed.
average_speed* average_for(const resource_wrapper& resource, speeds_by_kind& kinds) {
    if (resource.is_server()) return &kinds._avg_svr_pipe_speed;
    if (resource.is_cdn()) return &kinds._avg_cdn_pipe_speed;
    if (resource.is_same_nat_peer()) return &kinds._avg_same_nat_pipe_speed;
    if (resource.is_bt_peer()) return &kinds._avg_bt_pipe_speed;
    if (resource.is_emule_peer()) return &kinds._avg_emule_pipe_speed;
    if (!resource.has_pipe()) return nullptr;
    return resource.first_pipe()->is_seed() ? &kinds._avg_seed_pipe_speed : &kinds._avg_uad_pipe_speed;
}

void add_usable_resource(const addressed_log& log, resource_survey& survey, resource_wrapper& resource) {
    resource.calc_speed_stat();
    survey._res_vec.push_back(&resource);

    const u32 speed = res_speed(resource);
    if (!is_known(speed)) return;
    survey._fastest_res_speed = std::max(survey._fastest_res_speed, speed);
    if (average_speed* average = average_for(resource, survey.averages)) average->add(speed);
    if (resource.is_server()) LOG_DEBUG(log, "server res:", resource.dump_res(), " speed:", speed);
}

} // namespace

resource_survey init_res_vec(const connect_cycle& cycle) {
    LOG_SCOPE(cycle.log, info, " enter init_res_vec", " exit init_res_vec");
    resource_list resources;
    cycle.task.sources.get_all_resources(resources);

    resource_survey survey;
    u32 abandon_count = 0;
    for (resource_wrapper* resource : resources) {
        if (resource->is_abandoned()) {
            ++abandon_count;
            LOG_DEBUG(cycle.log, " res: ", resource->get_res_id(), " is abandoned.");
        } else if (resource->is_forced_to_use() && !resource->has_pipe()) {
            survey._force_to_use_res.push_back(resource);
        } else {
            add_usable_resource(cycle.log, survey, *resource);
        }
    }

    const u32 max_res_count = dispatch_config::get_instance()._max_res_count;
    survey.has_room_for_more = count_of(survey._res_vec) < max_res_count;
    LOG_DEBUG(cycle.log, "_max_res_count: ", max_res_count,
              survey.has_room_for_more ? ", set _need_find_more_res to true" : ", set _need_find_more_res to false");

    sort_res_vec(cycle, survey._res_vec);
    log_resource_speeds(cycle.log, survey, abandon_count);
    log_all_resource(cycle.log, survey);
    return survey;
}

} // namespace rangeherd
