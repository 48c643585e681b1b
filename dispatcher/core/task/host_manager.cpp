#include "dispatcher/core/task/host_manager.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/services/dispatch_config.h"

#include <optional>

namespace rangeherd {
namespace {

constexpr const logger& log = logs::host_manager;

std::optional<host_manager> instance;

} // namespace

u32 host_manager::get_pipe_count_on(const std::string& host) const {
    const auto found = _pipe_counts.find(host);
    return found != _pipe_counts.end() ? found->second : 0;
}

u32 host_manager::limit_value_for(const std::string& host) const {
    const u32 limit = dispatch_config::get_instance()._max_pipe_on_same_host;
    return limit - std::min(get_pipe_count_on(host), limit);
}

void host_manager::add_pipe_count_on(const std::string& host) {
    LOG_DEBUG(log, " enter add_pipe_count_on : ", host);
    ++_pipe_counts[host];
    LOG_DEBUG(log, "exit add_pipe_count_on : ", host, " cur_count: ", get_pipe_count_on(host));
}

void host_manager::sub_pipe_count_on(const std::string& host) {
    LOG_DEBUG(log, " enter sub_pipe_count_on : ", host);
    const auto found = _pipe_counts.find(host);
    if (found != _pipe_counts.end() && --found->second == 0) _pipe_counts.erase(found);
    LOG_DEBUG(log, "exit sub_pipe_count_on : ", host, " cur_count: ", get_pipe_count_on(host));
}

host_manager& host_manager_instance() { return instance ? *instance : instance.emplace(); }

void host_manager_release() { instance.reset(); }

} // namespace rangeherd
