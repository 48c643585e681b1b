// A FILETIME counts steps of 100 ns; as a point in time, since 1601.
#pragma once

#include <rangeherd/types.h>

#include <windows.h>

#include <bit>
#include <chrono>

namespace rangeherd::platform {

using file_time_steps = std::chrono::duration<i64, std::ratio<1, 10'000'000>>;

inline constexpr std::chrono::seconds from_1601_to_1970{11'644'473'600};

constexpr file_time_steps duration_of(FILETIME time) { return file_time_steps(std::bit_cast<i64>(time)); }
constexpr FILETIME file_time_of(file_time_steps duration) { return std::bit_cast<FILETIME>(duration.count()); }

} // namespace rangeherd::platform
