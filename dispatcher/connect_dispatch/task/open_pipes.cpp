// Brings up the pipes that the rules ask for, by resuming idle ones and creating new ones. Both kinds are left
// waiting: the global dispatcher opens them.
#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/connect_dispatch/pipe_value_less.h"
#include "dispatcher/connect_dispatch/task/connect_cycle.h"
#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/services/dispatch_config.h"

namespace rangeherd {

namespace {

constexpr u32 fast_pipe_percent = 50; // of the fastest resource's speed

bool is_non_origin_server_with_pipe(const resource_wrapper& resource) {
    return resource.is_server() && !resource.is_origin_resource() && resource.has_pipe();
}

// How long an idle pipe has rested, and how long it must.
struct pipe_rest {
    u32 so_far;
    u32 interval;

    bool is_over() const { return so_far >= interval; }
};

std::string rest_text(const data_pipe_wrapper& pipe, const pipe_rest& rest) {
    return concat(" pipe: ", pipe.pipe_brief(), " reopen_count:", pipe.get_reopen_count(),
                  " from_last_closed_tick_count: ", rest.so_far, " reopen_interval: ", rest.interval,
                  " is_support_range: ", pipe.is_support_range());
}

bool is_usable_server(const resource_wrapper& resource) {
    return resource.is_server() &&
           resource.get_usable_score() >= dispatch_config::get_instance()._server_usable_score_define;
}

class pipe_opener {
public:
    pipe_opener(const connect_cycle& cycle, dispatch_parameters& parameters, const resource_survey& resources)
        : _cycle(cycle), _log(cycle.log), _parameters(parameters), _resources(resources) {}

    // These two answer how many pipes they brought up.
    u32 open_pipes_in_slow_down_state(pipe_list idle_pipes, u32 count) const;
    u32 create_new_pipes(u32 count);

    void create_pipes_on_force_to_use_res() const;

private:
    void log_low_speed_server(const resource_wrapper& server) const;
    bool can_reopen(const data_pipe_wrapper& pipe) const;
    bool can_reopen_in_recover_mode(const data_pipe_wrapper& pipe) const;
    pipe_rest rest_of(const data_pipe_wrapper& pipe, u32 interval_with_ranges) const;
    bool is_fast_enough_to_resume(const data_pipe_wrapper& pipe) const;
    void resume(data_pipe_wrapper& pipe) const;
    bool must_wait_for_file_size(const resource_wrapper& resource) const;
    u32 limit_open_count_on_server(const resource_wrapper& resource, u32 to_open_count) const;
    u32 get_max_pipe_on_server(const resource_wrapper& server) const;

    const connect_cycle& _cycle;
    const addressed_log& _log;
    dispatch_parameters& _parameters;
    const resource_survey& _resources;
};

u32 pipe_opener::open_pipes_in_slow_down_state(pipe_list idle_pipes, u32 count) const {
    if (count == 0) {
        LOG_DEBUG(_log, "don't need to resume low speed pipe,for have opened enough pipes");
        return 0;
    }
    drop_departed(idle_pipes);
    sort_by_value(idle_pipes);

    u32 pipes_resumed = 0;
    u32 speed_resumed = 0;
    for (auto best = idle_pipes.rbegin(); best != idle_pipes.rend() && pipes_resumed < count; ++best) {
        data_pipe_wrapper& pipe = **best;
        LOG_DEBUG(_log, "try to resume ", count - pipes_resumed, " pipes in open_pipes_in_slow_down_state");
        if (is_non_origin_server_with_pipe(*pipe.get_res_wrapper())) log_low_speed_server(*pipe.get_res_wrapper());

        const bool has_rested =
            _parameters._is_in_speed_recover_mode ? can_reopen_in_recover_mode(pipe) : can_reopen(pipe);
        if (is_fast_enough_to_resume(pipe) && has_rested) {
            resume(pipe);
            ++pipes_resumed;
            add_speed(speed_resumed, pipe.get_pipe_speed());
        } else {
            LOG_DEBUG(_log, " not to reopen pipe: ", pipe.pipe_brief());
        }
    }
    LOG_DEBUG(_log, " speed_resumed: ", speed_resumed, " pipes_resumed: ", pipes_resumed);
    return pipes_resumed;
}

// How a server compares with the others is only reported. It keeps no pipe from being resumed.
void pipe_opener::log_low_speed_server(const resource_wrapper& server) const {
    LOG_DEBUG(_log, "resource:", server.dump_res(), " speed: ", server.get_max_speed(),
              " avg_speed:", server.get_max_avg_speed(),
              " _avg_svr_pipe_speed:", _resources.averages._avg_svr_pipe_speed.value());
    if (_parameters._resume_fast_pipes_only) return;
    LOG_DEBUG(_log.without_address(), "resume low speed server in low speed server because the total speed is too low");
}

bool pipe_opener::can_reopen(const data_pipe_wrapper& pipe) const {
    const pipe_rest rest = rest_of(pipe, _cycle.tuning.reopen_interval(pipe.get_reopen_count()));
    LOG_DEBUG(_log, rest_text(pipe, rest));
    return rest.is_over();
}

bool pipe_opener::can_reopen_in_recover_mode(const data_pipe_wrapper& pipe) const {
    const u32 bandwidth = _cycle.status.speeds._curr_available_bandwidth;
    const pipe_rest rest =
        rest_of(pipe, _cycle.tuning.reopen_interval_in_recover_mode(pipe.get_reopen_count(), bandwidth));
    LOG_DEBUG(_log, rest_text(pipe, rest), " can_reopen: ", rest.is_over());
    return rest.is_over();
}

// A pipe without range support would start from the beginning of the file, so it rests long in either mode.
pipe_rest pipe_opener::rest_of(const data_pipe_wrapper& pipe, u32 interval_with_ranges) const {
    return {elapsed_since(pipe.get_last_close_tick()),
            pipe.is_support_range() ? interval_with_ranges : _cycle.tuning._not_support_range_pipe_reopen_interval};
}

// A pipe that was never measured gets the benefit of the doubt.
bool pipe_opener::is_fast_enough_to_resume(const data_pipe_wrapper& pipe) const {
    const u32 fastest = _resources._fastest_res_speed;
    if (!_parameters._resume_fast_pipes_only) return true;
    if (reaches_percent(pipe.get_recent_max_speed(), fastest, fast_pipe_percent)) return true;
    LOG_DEBUG(_log, " pipe: ", pipe.pipe_brief(), " recent_max_speed: ", pipe.get_recent_max_speed(),
              " fastest_res_speed: ", fastest, ", not to resume");
    return false;
}

void pipe_opener::resume(data_pipe_wrapper& pipe) const {
    pipe.set_state(CONNECT_WAITING);
    pipe.set_idle_cause(PIPE_IDLE_INIT);
    pipe.inc_reopen_count();
    LOG_DEBUG(_log, " resumed pipe: ", pipe.pipe_brief(),
              " tick_count_from_last_close: ", elapsed_since(pipe.get_last_close_tick()),
              " speed: ", pipe.get_pipe_speed(), " max_speed: ", pipe.get_recent_max_speed());
}

// Each resource takes all that it can before the next is asked.
u32 pipe_opener::create_new_pipes(u32 count) {
    u32 to_open_count = count;
    u32 new_servers = 0;
    for (resource_wrapper* resource : _resources._res_vec) {
        if (to_open_count == 0) break;
        if (!resource->can_create_pipe()) continue;
        LOG_DEBUG(_log, " can create pipe on ", resource->get_res_id(),
                  _cycle.variant.logs_ranges_and_file_size ? concat(" file_size: ", _cycle.task.file_size) : "");

        const u32 wanted = limit_open_count_on_server(*resource, to_open_count);
        const u32 pipes_created_once = must_wait_for_file_size(*resource) ? 0 : resource->try_create_n_pipe(wanted);
        LOG_DEBUG(_log, " will create ", wanted, " pipes on ", resource->get_res_id(), " created ", pipes_created_once);

        // The limit on new servers cancels the order, but this walk goes on by its own count.
        if (pipes_created_once == 1 && is_usable_server(*resource) &&
            ++new_servers >= _cycle.tuning._new_server_open_once_limit)
            _parameters._new_pipe_count = 0;

        SKARNEL_ASSERT(to_open_count >= pipes_created_once);
        to_open_count -= pipes_created_once;
    }
    return count - to_open_count;
}

bool pipe_opener::must_wait_for_file_size(const resource_wrapper& resource) const {
    return _cycle.variant.peers_wait_for_file_size && _cycle.task.file_size == 0 && _cycle.task.is_ordinary() &&
           !resource.is_server();
}

u32 pipe_opener::limit_open_count_on_server(const resource_wrapper& resource, u32 to_open_count) const {
    if (!is_non_origin_server_with_pipe(resource)) return to_open_count;
    const u32 allowed = get_max_pipe_on_server(resource);
    const u32 held = resource.get_pipe_count();
    return held < allowed ? std::min(to_open_count, allowed - held) : 0;
}

u32 pipe_opener::get_max_pipe_on_server(const resource_wrapper& server) const {
    const u32 max_on_host = dispatch_config::get_instance()._max_pipe_on_same_host;
    const u32 speed_limit = _cycle.status.speeds._global_down_speed_limit;
    const server_standing standing{res_speed(server), _resources._fastest_res_speed,
                                   _cycle.status.acceptable._accept_lowest_speed};
    const u32 allowed = _cycle.tuning.max_pipes_on_server(max_on_host, standing, speed_limit);
    LOG_DEBUG(_log, "res_speed is:", server.get_max_speed(), " res_avg_speed is:", server.get_max_avg_speed(),
              " _fastest_res_speed:", standing.fastest_res_speed, " _max_speed_limit:", speed_limit,
              " max pipe on server:", server.dump_res(), " is:", allowed,
              " dispatch_config::get_instance()->_max_pipe_on_same_host:", max_on_host);
    return allowed;
}

void pipe_opener::create_pipes_on_force_to_use_res() const {
    for (resource_wrapper* resource : _resources._force_to_use_res) {
        if (!resource->can_create_pipe()) continue;
        LOG_DEBUG(_log, " create pipe on force_to_use res: ", resource->get_res_id());
        resource->create_more_svr_pipe();
    }
}

} // namespace

void open_some_pipe(const connect_cycle& cycle, dispatch_parameters& parameters, const pipe_survey& pipes,
                    const resource_survey& resources) {
    LOG_SCOPE(cycle.log, info, " enter open_some_pipe", " exit open_some_pipe");
    pipe_opener opener(cycle, parameters, resources);

    if (parameters._is_in_speed_recover_mode) {
        // The idle pipes were let go for being slow, so new ones are the better bet.
        u32& count = parameters._speed_recover_mode_to_open_pipe_count;
        count -= opener.create_new_pipes(count);
        opener.open_pipes_in_slow_down_state(pipes._slow_down_pipes, count);
    } else {
        u32& count = parameters._new_pipe_count;
        count -= opener.open_pipes_in_slow_down_state(pipes._slow_down_pipes, count);
        opener.create_new_pipes(count);
    }
    // On top of the count. In a recovery too while nothing arrives: a task whose other sources have all died
    // recovers by nothing else.
    if (!parameters._is_in_speed_recover_mode || cycle.task.speed_meter.get_speed() == 0)
        opener.create_pipes_on_force_to_use_res();
}

} // namespace rangeherd
