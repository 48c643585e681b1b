// Shares of a speed, computed at full width.
#pragma once

#include "dispatcher/core/base/values.h"

namespace rangeherd {

constexpr bool reaches_percent(u64 speed, u64 reference, u32 percent) { return speed * 100 >= reference * percent; }
constexpr bool exceeds_percent(u64 speed, u64 reference, u32 percent) { return speed * 100 > reference * percent; }

// `percent` % of `speed`, rounded down.
constexpr u32 share_of(u64 speed, u32 percent) { return saturate(speed * percent / 100); }

// `speed` as a percentage of `reference`, and 0 of nothing.
constexpr u32 percentage(u64 speed, u64 reference) { return reference == 0 ? 0 : saturate(speed * 100 / reference); }

// An unknown speed adds nothing, and the sum never comes to read as unknown.
constexpr void add_speed(u32& sum, u32 speed) { sum = saturate(u64{sum} + known_or(speed, 0)); }

} // namespace rangeherd
