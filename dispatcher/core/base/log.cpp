/*
 * Puts the module's loggers on top of log4cplus. Each named object below looks up its log4cplus
 * logger once, when it is constructed, and the `LOG_` macros then ask `is_enabled` before they
 * build any text and call `write`.
 */
#include "dispatcher/core/base/log.h"

#include "dispatcher/core/base/module_name.h"

#include <log4cplus/logger.h>

namespace rangeherd {

// Defined here so that the header, and whoever includes it, stays free of log4cplus.
struct logger::backend {
    log4cplus::Logger target;
};

// In a module file called core.so, the class text "utility" gives the logger "[core.so] utility".
logger::logger(std::string_view class_text)
    : _backend(new backend{log4cplus::Logger::getInstance(concat("[", module_base_name(), "] ", class_text))}) {}

// Must stand where `backend` is complete, since `unique_ptr` deletes it here.
logger::~logger() = default;

// The cast needs no table, because the enumerators carry log4cplus's own numbers.
bool logger::is_enabled(log_level level) const { return _backend->target.isEnabledFor(static_cast<int>(level)); }

// `forcedLog` does not look at the level, so a caller that skips `is_enabled` writes the line even
// when its level is off.
void logger::write(log_level level, const char* file, int line, std::initializer_list<text_piece> text) const {
    _backend->target.forcedLog(static_cast<int>(level), join_pieces(text), file, line);
}

namespace logs {
// These are constructed at load time in the order written. The initialization of a global in
// another source file must not count on them being ready. Their `extern` declaration in the header
// is what gives these constants external linkage.
const logger CDispatcherMain("CDispatcherMain");
const logger bandwidth_detector("bandwidth_detector");
const logger down_speed_calculator("down_speed_calculator");
const logger hyper_speed_mode_manager("hyper_speed_mode_manager");
const logger member_cdn_dispatcher("member_cdn_dispatcher");
const logger normal_connect_dispatch("normal_connect_dispatch");
const logger normal_dispatcher_imp("normal_dispatcher_imp");
const logger normal_dispatcher_imp2("normal_dispatcher_imp2");
const logger small_file_dispatcher_v2("small_file_dispatcher_v2");
const logger data_output_helper("data_output_helper");
const logger data_pipe_wrapper("data_pipe_wrapper");
const logger density_calculator("density_calculator");
const logger dispatcher_bridge_imp("dispatcher_bridge_imp");
const logger host_manager("host_manager");
const logger resource_wrapper("resource_wrapper");
const logger speed_calc2("speed_calc2");
const logger wrapper_manager("wrapper_manager");
const logger allocate_iterator("allocate_iterator");
const logger bt_progressive_dispatcher("bt_progressive_dispatcher");
const logger bt_seed_file_info("bt_seed_file_info");
const logger dispatch_job("dispatch_job");
const logger dispatch_range_queue("dispatch_range_queue");
const logger general_dispatcher("general_dispatcher");
const logger peer_data_pipe_wrapper("peer_data_pipe_wrapper");
const logger sequential_range_iterator("sequential_range_iterator");
const logger server_data_pipe_wrapper("server_data_pipe_wrapper");
const logger single_progressive_dispatcher("single_progressive_dispatcher");
const logger global_connect_manager("global_connect_manager");
const logger global_dispatcher("global_dispatcher");
const logger global_down_speed_limit("global_down_speed_limit");
const logger stat_dispatch("stat_dispatch");
const logger stat_pipe("stat_pipe");
const logger stat_pipe_list("stat_pipe_list");
const logger stat_res_list("stat_res_list");
const logger stat_resource("stat_resource");
const logger stat_unused_res_list("stat_unused_res_list");
const logger utility("utility");
} // namespace logs

} // namespace rangeherd
