#include "dispatcher/connect_dispatch/task/member_cdn_dispatcher.h"

namespace rangeherd {

constinit const connect_variant member_cdn_dispatcher::variant{
    .name = "member_cdn_dispatcher",
    .log = logs::member_cdn_dispatcher,
    .abandons_useless_dcdn = false,
    .peers_wait_for_file_size = false,
    .times_out_every_server = false,
    .spares_acc_cdn = true,
    .logs_ranges_and_file_size = false,
};

member_cdn_dispatcher::member_cdn_dispatcher(const connect_task& task) : task_connect_dispatcher(variant, task) {}

void member_cdn_dispatcher::load_speed_snapshot() {
    const u32 average = _task.speed_meter.get_avg_down_speed();
    if (!is_known(_bottom_speed)) {
        _bottom_speed = average;
        LOG_INFO(_log, "on entering memeber dispatch, task speed is: [ ", average, "]");
    } else if (is_known(average) && average > _bottom_speed) {
        _bottom_speed = average;
        LOG_INFO(_log, "update bottom speed to : [ ", average, "]");
    }
    task_connect_dispatcher::load_speed_snapshot();
}

} // namespace rangeherd
