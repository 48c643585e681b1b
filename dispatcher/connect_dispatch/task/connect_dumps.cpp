/*
 * Turns the state of one connect-dispatch cycle into log lines. The helpers in the unnamed
 * namespace build text from a single pipe or resource, and the public functions walk the surveys
 * of the cycle, join those pieces and hand them to the log macros at a fixed level. Nothing is
 * stored here between calls, and the only tally, that of unchoked pipes, ends in a log line. Choke
 * details come from a live query to the pipe object, the rest from getters, surveys and the rules
 * that the caller passes in.
 */
#include "dispatcher/connect_dispatch/task/connect_dumps.h"

namespace rangeherd {

namespace {

// One pipe's choke flags, read together so that the text and the unchoke tally in log_all_resource
// rest on the same answers.
struct choke_state {
    bool is_remote_choked_local;
    u32 status_begin_tick;
    // Kept as the raw HRESULT because three outcomes matter: S_OK means choked, S_FALSE not
    // choked, and a failure code neither. As a bool, a failed call would be counted as an unchoked
    // pipe.
    HRESULT local_choked_remote;
};

// Empty for a pipe whose resource is no P2P peer, and for a peer whose inner pipe does not offer
// IP2pPipeInfo. Callers must test the result before they use it.
std::optional<choke_state> choke_state_of(const data_pipe_wrapper& pipe) {
    if (!pipe.get_res_wrapper()->is_p2p_peer()) return std::nullopt;
    const auto info = query<IP2pPipeInfo>(*pipe.get_inner_pipe());
    if (!info) return std::nullopt;

    // Asked in the order in which the text shows them.
    choke_state state{};
    // S_FALSE and failure codes both become false here, so a false in the log does not prove that
    // the remote side answered.
    state.is_remote_choked_local = info->IsRemoteChokedLocal() == S_OK;
    // The result of this call is not checked. The tick starts at 0 from the braces above, so it is
    // never an uninitialised value if the call leaves it alone.
    info->GetStatusBeginTickCount(&state.status_begin_tick);
    state.local_choked_remote = info->IsLocalChokedRemote();
    return state;
}

// Gives an empty string when there is no choke state, so the caller can append the result to any
// pipe's line without a test. A failed IsLocalChokedRemote shows as false here, just like an
// unchoked pipe.
std::string choke_text(const std::optional<choke_state>& state) {
    if (!state) return {};
    return concat(" is_remote_choked_local: ", state->is_remote_choked_local,
                  " status_begin_tickcount: ", state->status_begin_tick,
                  " last_time: ", elapsed_since(state->status_begin_tick),
                  " is_local_choked_remote: ", state->local_choked_remote == S_OK);
}

// The speed part of a pipe's line, shared by both lists in log_all_pipes. Range text is left to
// the caller, since it is wanted for one list only and not in every variant.
std::string speeds_text(const data_pipe_wrapper& pipe) {
    return concat(
        " pipe: ", pipe.pipe_brief(), " pipe_speed: ", pipe.get_pipe_speed(),
        " pipe_phase_avg_speed: ", pipe.get_phase_avg_speed(), " pipe_phase_max_speed: ", pipe.get_phase_max_speed(),
        " pipe_phase_min_speed: ", pipe.get_phase_min_speed(), " pipe_recent_max_speed: ", pipe.get_recent_max_speed(),
        " pipe_history_max_speed: ", pipe.get_max_speed());
}

// Some labels are shorter than what they show: "speed" is the maximum speed, "avg_speed" the
// maximum average and "usable" a score, not a flag. Keep that in mind when comparing these lines
// with those of the pipes.
std::string state_text(const resource_wrapper& resource) {
    return concat(resource.dump_res(), " exp_speed: ", resource.get_experience_speed(),
                  " speed: ", resource.get_max_speed(), " avg_speed: ", resource.get_max_avg_speed(),
                  " usable: ", resource.get_usable_score(), " level: ", resource.res_level(),
                  " priority: ", resource.res_use_priority(), " recent max speed:", resource.get_recent_max_speed(),
                  " pipe : ", resource.get_pipe_count(), " max_count: ", resource.max_pipe_count(),
                  " type: ", resource.res_type(), " nat_state: ", resource.nat_state(),
                  " is_origin_resource: ", resource.is_origin_resource(),
                  " is_forced_to_use: ", resource.is_forced_to_use(), " is_abandoned: ", resource.is_abandoned());
}

// Prints the addresses of both the wrapper and the inner pipe, so that a line can be matched with
// others that know the pipe by either one. The uncompleted ranges appear twice, as a total length
// and as a shortened list.
std::string state_text(const data_pipe_wrapper& pipe) {
    return concat(" wrapper: ", &pipe, " pipe_ptr: ", pipe.get_inner_pipe(), " res_id: ", pipe.get_res_id(),
                  " is_pasv: ", pipe.get_res_wrapper()->is_pasv(), " connect_stat: ", pipe.get_connect_state(),
                  " idle_cause: ", pipe.get_pipe_idle_cause(), " speed: ", pipe.get_pipe_speed(),
                  " speed_calc: ", pipe.is_speed_sample_ready(), " avg_speed: ", pipe.get_transfer_avg_speed(),
                  " recent_max_speed: ", pipe.get_recent_max_speed(),
                  " uncompleted_length: ", pipe.uncomplete_ranges().all_range_length(),
                  " is_support_range: ", pipe.is_support_range(),
                  " can_download_ranges: ", pipe.can_download_ranges().to_short_string(),
                  " uncomplete_ranges: ", pipe.uncomplete_ranges().to_short_string());
}

} // namespace

// Writes two lines at different levels. The lowest acceptable speed is in both, so it can still be
// read when debug lines are off. The label "exp_p2p_per" shows the field _exp_link_rank.
void log_task_settings(const addressed_log& log, const download_status& status, const connect_tuning& tuning) {
    const task_settings& settings = status.settings;
    LOG_DEBUG(log, " accept_lowest_speed : ", status.acceptable._accept_lowest_speed,
              " _accept_lowest_recent_max_speed: ", status.acceptable._accept_lowest_recent_max_speed);
    LOG_INFO(log, "is_prev_download: ", settings._is_prev_download, " exp_p2p_per: ", settings._exp_link_rank,
             " _new_server_open_once_limit: ", tuning._new_server_open_once_limit,
             " _accept_lowest_speed: ", status.acceptable._accept_lowest_speed,
             " _original_retry_count: ", settings._original_retry_count,
             " _original_retry_wait_second : ", settings._original_retry_wait_second,
             " _original_thread_count: ", settings._original_thread_count,
             " _vindex_resource_cnt : ", settings._vindex_resource_cnt);
}

void log_all_pipes(const connect_cycle& cycle, const pipe_survey& pipes) {
    const addressed_log& log = cycle.log;
    LOG_SCOPE(log, info, " enter log_all_pipes", " exit log_all_pipes");
    // Leaves before either list is walked, as everything below is debug output. The scope lines
    // above are at info level and do not depend on this test.
    if (!log.is_enabled(log_level::debug)) return;

    LOG_DEBUG(log, "p2sp pipes, count: ", pipes._downloading_p2sp_pipes_speed_known.size());
    // The full range list can be long, so its text is built only for a variant that asks for it.
    // It is added to the p2sp pipes alone.
    const bool with_ranges = cycle.variant.logs_ranges_and_file_size;
    for (const data_pipe_wrapper* pipe : pipes._downloading_p2sp_pipes_speed_known) {
        LOG_DEBUG(log, speeds_text(*pipe),
                  with_ranges ? concat(" can_range: ", pipe->can_download_ranges().to_string()) : "");
    }
    LOG_DEBUG(log, "non p2sp pipes, count: ", pipes._downloading_non_p2sp_pipes.size());
    for (const data_pipe_wrapper* pipe : pipes._downloading_non_p2sp_pipes) LOG_DEBUG(log, speeds_text(*pipe));
}

// The averages are taken from the survey as they stand, one per kind of source. The abandon count
// is not part of the survey, so the caller has to supply it.
void log_resource_speeds(const addressed_log& log, const resource_survey& resources, u32 abandon_count) {
    const speeds_by_kind& kinds = resources.averages;
    LOG_DEBUG(
        log, " resource count: ", resources._res_vec.size(), " _fastest_res_speed: ", resources._fastest_res_speed,
        " _avg_svr_pipe_speed  :", kinds._avg_svr_pipe_speed.value(),
        " _avg_uad_pipe_speed  :", kinds._avg_uad_pipe_speed.value(),
        " _avg_seed_pipe_speed  :", kinds._avg_seed_pipe_speed.value(),
        " _avg_cdn_pipe_speed  :", kinds._avg_cdn_pipe_speed.value(),
        " _avg_bt_pipe_speed  :", kinds._avg_bt_pipe_speed.value(),
        " _avg_emule_pipe_speed  :", kinds._avg_emule_pipe_speed.value(),
        " _avg_same_nat_pipe_speed  :", kinds._avg_same_nat_pipe_speed.value(), " abandon_count :", abandon_count);
}

// Writes one trace line per resource, followed by an indented line for each of its pipes, and ends
// with the unchoke tally at debug level.
void log_all_resource(const addressed_log& log, const resource_survey& resources) {
    LOG_SCOPE(log, info, " enter log_all_resource", " exit log_all_resource");
    u32 unchoke_count = 0;
    for (const resource_wrapper* resource : resources._res_vec) {
        LOG_TRACE(log, state_text(*resource));
        for (const data_pipe_wrapper* pipe : resource->get_pipes()) {
            // Asked for every pipe with no level test around it, because the tally below goes out
            // at debug level even when trace lines are off. Skipping the loop when trace is
            // disabled would make the tally 0.
            const std::optional<choke_state> choke = choke_state_of(*pipe);
            // Only a clear S_FALSE counts. Pipes without choke state and pipes whose call failed
            // are left out, so the tally can be lower than the number of lines that show false.
            if (choke && choke->local_choked_remote == S_FALSE) ++unchoke_count;
            LOG_TRACE(log, "  ", state_text(*pipe), choke_text(choke));
        }
    }
    LOG_DEBUG(log, " unchoke_pipe_count : ", unchoke_count);
}

// Names the one state that describes the cycle best, so the order of the tests matters. A task
// without any bytes counts as starting whatever the flags say. Congestion mode and recover mode
// can both be set, by different rules, and then congestion is the one reported.
void log_dispatch_state(const connect_cycle& cycle, const dispatch_rules& rules,
                        const dispatch_parameters& parameters) {
    const u32 bytes = cycle.task.speed_meter.get_total_download_bytes();
    if (bytes == 0) {
        LOG_DEBUG(cycle.log, " current_dispatch_state: task start state",
                  " _new_pipe_count: ", parameters._new_pipe_count, " total_download_bytes: ", bytes);
    } else if (parameters._is_in_congestion_mode) {
        LOG_DEBUG(cycle.log, " current_dispatch_state: bandwidth adaption state",
                  " stable_level_last_tick_count: ", elapsed_since(rules.first_stable_level_tick()));
    } else if (parameters._is_in_speed_recover_mode) {
        LOG_DEBUG(cycle.log, "in speed recover mode");
    } else {
        LOG_DEBUG(cycle.log, " current_dispatch_state: bandwidth detection state",
                  " _this_cycle_avg_down_speed: ", cycle.status.speeds._this_cycle_avg_down_speed);
    }
}

// Meant to be read after the rules have run, since it puts their results beside the figures they
// worked from. "_using_pipe_num" is the sum of the two lists that log_all_pipes prints.
// "_min_reserve_pipe_count" is worked out afresh from the current file size, so it can differ from
// _to_reserve_pipe_num, which may date from an earlier cycle.
void log_dispatch_parameters(const connect_cycle& cycle, const dispatch_rules& rules,
                             const dispatch_parameters& parameters, const pipe_survey& pipes) {
    const speed_snapshot& speeds = cycle.status.speeds;
    LOG_DEBUG(cycle.log, " _using_pipe_num: ",
              pipes._downloading_p2sp_pipes_speed_known.size() + pipes._downloading_non_p2sp_pipes.size(),
              " _is_in_congestion_mode: ", parameters._is_in_congestion_mode,
              " _is_to_close_pipe: ", parameters._is_to_close_pipe,
              " _is_to_close_low_speed_non_p2sp_pipes: ", parameters._is_to_close_low_speed_non_p2sp_pipes,
              " _transfering_pipe_speed_sum: ", pipes._transfering_pipe_speed_sum,
              " _all_seen_pipe_speed_sum: ", pipes._all_seen_pipe_speed_sum,
              " _min_reserve_pipe_count: ", min_reserve_pipe_count(cycle.task.file_size),
              " _new_pipe_count: ", parameters._new_pipe_count,
              " _speed_recover_mode_to_open_pipe_count: ", parameters._speed_recover_mode_to_open_pipe_count,
              " _new_pipe_count_base: ", rules.new_pipe_count_base(),
              " _curr_download_speed: ", speeds._curr_download_speed,
              " _total_download_bytes: ", cycle.task.speed_meter.get_total_download_bytes(),
              " _first_stable_level_tick: ", rules.first_stable_level_tick(),
              " _last_open_pipe_in_stable_level_tick: ", rules.last_open_pipe_in_stable_level_tick(),
              " _this_cycle_avg_speed: ", speeds._this_cycle_avg_down_speed);
}

} // namespace rangeherd
