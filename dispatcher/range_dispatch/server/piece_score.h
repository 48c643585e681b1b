#pragma once

#include "dispatcher/core/base/text.h"

#include <compare>

namespace rangeherd {

// A sum of squared lengths, which may be negative. The square of a few gigabytes overflows 64 bits, and a 32-bit
// compiler has no wider integer, so this is one of 128 bits in two's complement.
class piece_score {
public:
    static constexpr piece_score square(u64 length) {
        const u64 high = length >> half_bits;
        const u64 low = static_cast<u32>(length);
        const u64 cross = high * low;
        const piece_score shifted_cross(cross >> half_bits, cross << half_bits);
        return piece_score(high * high, low * low) + shifted_cross + shifted_cross;
    }

    friend constexpr piece_score operator+(piece_score a, piece_score b) {
        const u64 low = a._low + b._low;
        return {a._high + b._high + (low < a._low ? 1 : 0), low};
    }

    friend constexpr piece_score operator-(piece_score a, piece_score b) {
        return {a._high - b._high - (a._low < b._low ? 1 : 0), a._low - b._low};
    }

    friend constexpr bool operator==(piece_score, piece_score) = default;
    friend constexpr std::strong_ordering operator<=>(piece_score a, piece_score b) {
        return a._high != b._high ? static_cast<i64>(a._high) <=> static_cast<i64>(b._high) : a._low <=> b._low;
    }

    // Exact within 64 bits, and rounded beyond.
    std::string to_string() const {
        const i64 high = static_cast<i64>(_high);
        const i64 low = static_cast<i64>(_low);
        if (high == (low < 0 ? -1 : 0)) return concat(low);
        return concat(static_cast<double>(high) * 0x1p64 + static_cast<double>(_low));
    }

private:
    static constexpr int half_bits = 32;

    constexpr piece_score(u64 high, u64 low) : _high(high), _low(low) {}

    u64 _high;
    u64 _low;
};

} // namespace rangeherd
