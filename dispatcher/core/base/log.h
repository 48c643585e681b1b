// A log call is one statement, and its arguments are evaluated only when its level is on:
//
//     LOG_DEBUG(logs::resource_wrapper, addressed{this}, "pipes: ", count);
#pragma once

#include "dispatcher/core/base/on_scope_exit.h"
#include "dispatcher/core/base/text.h"

#include <memory>

namespace rangeherd {

// The values are those of log4cplus.
enum class log_level { trace = 0, debug = 10000, info = 20000, warn = 30000, error = 40000 };

// The log4cplus logger "[<module file>] <class>". The host sets levels and appenders.
class logger {
public:
    explicit logger(std::string_view class_text);
    ~logger();

    bool is_enabled(log_level level) const;
    [[gnu::cold]] void write(log_level level, const char* file, int line, std::initializer_list<text_piece> text) const;

private:
    struct backend;
    std::unique_ptr<backend> _backend;
};

// One logger per class, made when the module is loaded.
namespace logs {
extern const logger CDispatcherMain, bandwidth_detector, down_speed_calculator, hyper_speed_mode_manager,
    member_cdn_dispatcher, normal_connect_dispatch, normal_dispatcher_imp, normal_dispatcher_imp2,
    small_file_dispatcher_v2, data_output_helper, data_pipe_wrapper, density_calculator, dispatcher_bridge_imp,
    host_manager, resource_wrapper, speed_calc2, wrapper_manager, allocate_iterator, bt_progressive_dispatcher,
    bt_seed_file_info, dispatch_job, dispatch_range_queue, general_dispatcher, peer_data_pipe_wrapper,
    sequential_range_iterator, server_data_pipe_wrapper, single_progressive_dispatcher, global_connect_manager,
    global_dispatcher, global_down_speed_limit, stat_dispatch, stat_pipe, stat_pipe_list, stat_res_list, stat_resource,
    stat_unused_res_list, utility;
} // namespace logs

} // namespace rangeherd

#define LOG_AT(to, level, ...) ((to).is_enabled(level) ? (to).write(level, __FILE__, __LINE__, {__VA_ARGS__}) : void())

#define LOG_TRACE(to, ...) LOG_AT(to, ::rangeherd::log_level::trace, __VA_ARGS__)
#define LOG_DEBUG(to, ...) LOG_AT(to, ::rangeherd::log_level::debug, __VA_ARGS__)
#define LOG_INFO(to, ...) LOG_AT(to, ::rangeherd::log_level::info, __VA_ARGS__)
#define LOG_WARN(to, ...) LOG_AT(to, ::rangeherd::log_level::warn, __VA_ARGS__)
#define LOG_ERROR(to, ...) LOG_AT(to, ::rangeherd::log_level::error, __VA_ARGS__)

#define LOG_JOIN_(a, b) a##b
#define LOG_JOIN(a, b) LOG_JOIN_(a, b)

// Writes a line when the scope is left, with the values of that moment. `level` is bare, as in `trace`.
#define LOG_ON_EXIT(to, level, ...)                                                                                    \
    const ::rangeherd::on_scope_exit LOG_JOIN(log_on_exit_, __LINE__) {                                                \
        [&] { LOG_AT(to, ::rangeherd::log_level::level, __VA_ARGS__); }                                                \
    }

// Writes one line now and one when the scope is left. Each is a single piece; use `concat` to join several.
#define LOG_SCOPE(to, level, entry, exit)                                                                              \
    LOG_AT(to, ::rangeherd::log_level::level, entry);                                                                  \
    LOG_ON_EXIT(to, level, exit)
