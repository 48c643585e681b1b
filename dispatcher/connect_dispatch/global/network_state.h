// The health of the network, judged from the levels that the host writes into its statistics store.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

// Any other value counts as no trouble.
enum net_stat_level : u32 { net_stat_no_trouble, net_stat_bad, net_stat_worse };

// The level that the host reports now.
u32 get_network_condition();

// The same, and resets it, so that each report is counted once.
u32 take_network_condition();

struct network_state {
    bool congestion_detected = false;
    bool network_state_terrible = false; // in place of the first, not on top of it
    u32 open_pipe_interval = 0;          // how far apart a task opens pipes under congestion

    void clear_flags() { congestion_detected = network_state_terrible = false; }
};

// The latest ten levels.
class net_stat_series {
public:
    void push(u32 level);

    u32 bit_map() const { return _net_stat_bad_series_bit_map; }
    u32 bad_count() const;
    u32 bad_score() const; // the newer a level, the more it weighs
    network_state verdict() const;

private:
    u32 level_at(u32 age) const;

    u32 _net_stat_bad_series_bit_map = 0; // two bits for each, the newest lowest
};

} // namespace rangeherd
