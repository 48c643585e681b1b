#pragma once

#include "dispatcher/connect_dispatch/task/task_connect_dispatcher.h"

namespace rangeherd {

// The connect dispatcher that a task has by default.
class normal_connect_dispatch final : public task_connect_dispatcher {
public:
    static const connect_variant variant;

    explicit normal_connect_dispatch(const connect_task& task);
};

} // namespace rangeherd
