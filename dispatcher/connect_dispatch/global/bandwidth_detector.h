#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

// The local bandwidth, learned as the highest total speed ever seen. The statistics store carries it from run to run.
class bandwidth_detector {
public:
    static bandwidth_detector& get_instance();

    bandwidth_detector() { load(); }

    void update(u32 speed);
    void save() const;
    u32 get_local_bandwidth() const { return _history_bandwidth; }

private:
    void load();

    u32 _history_bandwidth = 0;
};

// Saves what was learned, so it must run while the statistics store is still held.
void release_bandwidth_detector();

inline u32 current_local_bandwidth() { return bandwidth_detector::get_instance().get_local_bandwidth(); }

} // namespace rangeherd
