// Speeds are bytes per second, times are milliseconds, and all ones marks a value that is not measured.
#pragma once

#include "platform/clock.h"

#include <rangeherd/types.h>

#include <algorithm>

namespace rangeherd {

inline constexpr u32 all_ones = ~u32{0};
inline constexpr u32 unknown_speed = all_ones;
inline constexpr u32 unknown_time = all_ones;
inline constexpr u32 no_tick = all_ones;
inline constexpr u32 no_limit = all_ones;
inline constexpr u64 no_position = length_to_end;

inline constexpr u32 ms_per_second = 1000;
inline constexpr u32 KiB = 1024;
inline constexpr u32 MiB = 1024 * KiB;

constexpr bool is_known(u32 figure) { return figure != all_ones; }
constexpr bool is_known(u64 position) { return position != no_position; }

constexpr u32 known_or(u32 figure, u32 fallback) { return is_known(figure) ? figure : fallback; }

// The larger and the smaller of two figures, where an unknown one yields to a known one.
constexpr u32 max_known(u32 a, u32 b) { return std::max(known_or(a, b), known_or(b, a)); }
constexpr u32 min_known(u32 a, u32 b) { return std::min(a, b); }

// Stops one short of all ones, so that a huge figure never reads as unknown.
constexpr u32 saturate(u64 figure) { return static_cast<u32>(std::min<u64>(figure, all_ones - 1)); }

constexpr u64 sign_extended(u32 value) { return static_cast<u64>(i64{static_cast<i32>(value)}); }

constexpr u32 speed_of(u64 bytes, u64 milliseconds) { return saturate(bytes * ms_per_second / milliseconds); }

// length x part / whole, rounded down, for part <= whole: exact, since a product may need more than 64 bits and a
// 32-bit compiler has no wider integer.
constexpr u64 share_of(u64 length, u64 part, u64 whole) {
    constexpr int half = 32;
    const u64 rest = length % whole;
    // Nearly always the product fits, and the long division below is not needed.
    if (part == 0 || rest <= ~u64{0} / part) return length / whole * part + rest * part / whole;

    const u64 rest_low = static_cast<u32>(rest);
    const u64 part_low = static_cast<u32>(part);
    const u64 low_low = rest_low * part_low;
    const u64 high_low = (rest >> half) * part_low;
    const u64 low_high = rest_low * (part >> half);
    const u64 middle = (low_low >> half) + static_cast<u32>(high_low) + static_cast<u32>(low_high);
    const u64 product_low = (middle << half) | static_cast<u32>(low_low);
    u64 remainder = (rest >> half) * (part >> half) + (high_low >> half) + (low_high >> half) + (middle >> half);

    // rest x part / whole < part, so the quotient has 64 bits: one step of long division per bit.
    u64 quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool overflows = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((product_low >> bit) & 1);
        quotient <<= 1;
        if (overflows || remainder >= whole) {
            remainder -= whole;
            quotient |= 1;
        }
    }
    return length / whole * part + quotient;
}

template <class Container>
constexpr u32 count_of(const Container& items) {
    return static_cast<u32>(std::size(items));
}

// Whether an array from the host is there, and small enough for a 32-bit process to hold.
template <class Item>
constexpr bool is_sound_array(u32 count, const Item* items) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the items of an array of pointers are pointers
    return count == 0 || (items != nullptr && count <= (all_ones / 2) / sizeof(Item));
}

// A text from the host whose characters are there.
constexpr bool is_sound_text(string_ref text) { return is_sound_array(text.length, text.chars); }

using platform::tick_count;

// Both survive the wrap of the tick count.
inline u32 elapsed_since(u32 tick) { return tick_count() - tick; }
inline bool has_come(u32 tick) { return static_cast<i32>(tick - tick_count()) <= 0; }

} // namespace rangeherd
