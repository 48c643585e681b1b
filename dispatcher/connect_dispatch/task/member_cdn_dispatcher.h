#pragma once

#include "dispatcher/connect_dispatch/task/task_connect_dispatcher.h"

namespace rangeherd {

// For a task with an accelerated-CDN resource, whose pipes it keeps through slow spells, congestion and failures.
class member_cdn_dispatcher final : public task_connect_dispatcher {
public:
    static const connect_variant variant;

    explicit member_cdn_dispatcher(const connect_task& task);

private:
    void load_speed_snapshot() override;

    u32 _bottom_speed = unknown_speed; // the task's best average since the acceleration began, for the log
};

} // namespace rangeherd
