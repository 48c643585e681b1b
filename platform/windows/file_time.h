// A FILETIME counts steps of 100 ns since 1601.
#pragma once

#include <rangeherd/types.h>

#include <windows.h>

#include <bit>

namespace rangeherd::platform {

inline constexpr i64 file_time_steps_per_ms = 10'000;
inline constexpr i64 ms_from_1601_to_1970 = 11'644'473'600'000;

constexpr i64 ms_since_1970_of(FILETIME time) {
    return std::bit_cast<i64>(time) / file_time_steps_per_ms - ms_from_1601_to_1970;
}

constexpr FILETIME file_time_of(i64 ms_since_1970) {
    return std::bit_cast<FILETIME>((ms_since_1970 + ms_from_1601_to_1970) * file_time_steps_per_ms);
}

} // namespace rangeherd::platform
