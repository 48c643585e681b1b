// The statistics of a finished task: built, uploaded and written to a file.
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/services/host_root.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"
#include "platform/path.h"

#include <fstream>

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

// Each number is followed by its unit in GBK: year, month, day, hour, minute, second.
std::string stat_file_name_at(const platform::calendar_time& time) {
    return concat(time.year, "\xC4\xEA", time.month, "\xD4\xC2", time.day, "\xC8\xD5", time.hour, "\xCA\xB1",
                  time.minute, "\xB7\xD6", time.second, "\xC3\xEB", time.millisecond, ".txt");
}

} // namespace

// Other kinds of task return before the settings are read, so their switches keep the values they
// had.
void dispatcher_bridge_imp::read_statistics_switches() {
    if (_task_type != ORDINARY_TASK) return;
    _is_statistic_on = setting::get_bool("env", "statistic_rangeherd_switch", false);
    _is_output_stat_on = setting::get_bool("dispatch", "output_dispatch_stat", false);
    // The name is fixed when the switches are read, so it carries that moment and not the time at
    // which the file is written.
    if (_is_output_stat_on) _stat_file_name = stat_file_name_at(platform::local_time());
}

// Null tells the caller that neither output is on and nothing need be recorded. Otherwise the same
// object is returned that the final report fills, so resources removed early are in it too.
stat_dispatch* dispatcher_bridge_imp::stat_for_removed_resources() {
    return is_statistic_on() || is_output_stat_on() ? &get_dispatch_stat() : nullptr;
}

// Built at the first request, so a task with both switches off does not allocate it through the
// methods here.
stat_dispatch& dispatcher_bridge_imp::get_dispatch_stat() {
    if (!_dispatch_stat_ptr) _dispatch_stat_ptr = std::make_unique<stat_dispatch>();
    return *_dispatch_stat_ptr;
}

void dispatcher_bridge_imp::report_statistics() {
    // Collected once, ahead of both outputs, because each of them reads the same statistics
    // object.
    if (is_statistic_on() || is_output_stat_on()) collect_resource_stat();
    if (is_statistic_on()) upload_dispatch_stat();
    if (is_output_stat_on()) write_dispatch_stat_file();
}

void dispatcher_bridge_imp::collect_resource_stat() {
    std::string url;
    CStringSetter url_setter(&url);
    // The setter writes into `url`, which stays empty if the host sets nothing.
    _task_info_for_dispatcher_ptr->GetTaskUrl(&url_setter);

    stat_dispatch& statistics = get_dispatch_stat();
    statistics.set_res_type(_exp_link_rank);
    statistics.set_task_url(url);
    statistics.set_task_start_time(_create_tick);

    resource_list resources;
    _wrapper_manager.get_all_resources(resources);
    for (const resource_wrapper* resource : resources) {
        LOG_DEBUG(log, addressed{this}, "res:", resource->get_res_id(), ". is used:", resource->is_used());
        resource->add_to(statistics);
        LOG_DEBUG(log, resource->is_used() ? "add used res: " : "add unused res: ", resource->get_res_id());
    }
    // Comes after the loop, so that every resource has been added by then.
    statistics.commit_resource_lists();
}

void dispatcher_bridge_imp::upload_dispatch_stat() {
    if (const auto uploader = query_service<IStatUploadService>(*get_host())) {
        // The local owns the tree until UploadStat has returned, since get() hands over only a raw
        // pointer.
        const qm_data tree = get_dispatch_stat().stat_data_node();
        if (tree.get() != nullptr) uploader->UploadStat("rangeherd", tree.get());
    }
    // Outside the branch, so the log gets the statistics even when the host offers no upload
    // service.
    get_dispatch_stat().dump_to_log();
}

void dispatcher_bridge_imp::write_dispatch_stat_file() {
    std::string path = setting::get_string("dispatch", "output_dispatch_stat_path", "");
    // A separator is added only where one is missing. An empty path stays empty, so the bare file
    // name then lands in the working directory of the process.
    if (!path.empty() && path.back() != platform::path_separator) path += platform::path_separator;
    // The stream is tested as it is opened: if the file cannot be created, nothing is written and
    // no error is reported. A file of the same name is overwritten.
    if (std::ofstream file{path + _stat_file_name}) file << get_dispatch_stat().stat_data_node().to_text();
}

} // namespace rangeherd
