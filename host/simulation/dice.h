#pragma once

#include <rangeherd/types.h>

#include <random>

namespace rangeherd::host {

// Random draws that are the same on every platform, which those of the standard distributions are not.
class dice {
public:
    explicit dice(u64 seed) : _generator(seed) {}

    // Dice whose draws do not depend on how often these are thrown later.
    dice fork() { return dice(_generator()); }

    // Both bounds included.
    u32 between(u32 low, u32 high) { return low + static_cast<u32>(_generator() % (u64{high} - low + 1)); }

    bool chance(double probability) {
        constexpr double two_to_the_32 = 0x1p32;
        return probability > 0 && static_cast<u32>(_generator()) < probability * two_to_the_32;
    }

private:
    std::mt19937_64 _generator;
};

} // namespace rangeherd::host
