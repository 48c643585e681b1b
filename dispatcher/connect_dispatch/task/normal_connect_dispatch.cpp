#include "dispatcher/connect_dispatch/task/normal_connect_dispatch.h"

namespace rangeherd {

constinit const connect_variant normal_connect_dispatch::variant{
    .name = "normal_connect_dispatch",
    .log = logs::normal_connect_dispatch,
    .abandons_useless_dcdn = true,
    .peers_wait_for_file_size = true,
    .times_out_every_server = true,
    .spares_acc_cdn = false,
    .logs_ranges_and_file_size = true,
};

normal_connect_dispatch::normal_connect_dispatch(const connect_task& task) : task_connect_dispatcher(variant, task) {}

} // namespace rangeherd
