// The arithmetic of a shared link.
#pragma once

#include <rangeherd/types.h>

#include <optional>
#include <vector>

namespace rangeherd::host {

// Equal shares of `capacity`. What a small demand leaves over goes to the larger ones.
std::vector<u64> share_fairly(u64 capacity, const std::vector<u64>& demands);

// A speed that is on offer between two moments.
struct supply {
    u64 from_ms = 0;
    u64 until_ms = 0;
    u64 speed = 0;
};

// The moment, in seconds, at which the bytes are in if every supply is used in full, as far as the link allows.
std::optional<double> earliest_finish(u64 bytes, const std::vector<supply>& supplies, std::optional<u64> link);

} // namespace rangeherd::host
