#pragma once

#include <rangeherd/services.h>

namespace rangeherd {

// Holds the host's speed-limit service from Init to Uninit.
class global_down_speed_limit {
public:
    static void create_instance(ISpeedLimitService* service);
    static void release_instance();

    // The host's limit over all tasks, or `no_limit`.
    static u32 get_speed_limit();
};

} // namespace rangeherd
